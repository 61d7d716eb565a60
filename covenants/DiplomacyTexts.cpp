// What a covenant says when it answers in diplomacy: lines from its
// definition, keyed by the response and optionally by how it regards the
// listener, with a colour in front when the answer carries a judgement.

#include "covenants/Covenant.h"

#include "foundation/ColorSystem.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"

String Covenant::pickDefinitionText(const String& key)
{
    const DatabaseEntry* entry = definition ? definition->getEntry() : nullptr;
    if (!entry)
        return String();
    Array<String> values;
    entry->getValues(key, values, true, false);
    if (values.empty())
        return String();
    const int at = Random::getInt(values.count());
    return at >= 0 && at < values.count() ? values[size_t(at)] : String();
}

String Covenant::getDiplomacyText(CovenantResponse response, const String& mood)
{
    const int r = int(response);
    const String responseName = r >= 0 && r < covenantResponseCount ? covenantResponseNames().numToName(response)
                                                                    : String();
    const String text = pickDefinitionText("DiplomacyTextResponse" + responseName + mood);
    if (!text.empty()) {
        const ColorType color = covenantResponseColor(response);
        if (color == ColorType::None)
            return text;
        return ColorSystem::getColorCode(color) + text;
    }
    if (!mood.empty())
        return getDiplomacyText(response, String());
    return String();
}
