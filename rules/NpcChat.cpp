/*
 * Loads chat definitions, filters them by dialog type and listener, and picks one at random in
 * proportion to its weight. chooseChat relies on matches and getChatWeight; drawing a line from
 * the chosen chat is a separate call to getRandomLine. Lines made during play are handled apart,
 * with their own test of who may say them to whom.
 */
#include "rules/NpcChat.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "rules/KeyTable.h"

void NpcChat::load(DatabaseEntry* entry)
{
    // The entry's keys, one row each; a chat without an entry reads nothing.
    using C = NpcChat;
    static const Array<KeyRow<C>> rows = [] {
        Array<KeyRow<C>> r;
        auto add = [&r](KeyRow<C> row) { r.push_back(row); };
        add({"DialogType", &C::dialogType_});
        add({"MinLevel", &C::minLevel_});
        add({"MaxLevel", &C::maxLevel_});
        add({"MinReputationLevel", &C::minReputationLevel_});
        add({"MaxReputationLevel", &C::maxReputationLevel_});
        add({"DynamicChance", &C::dynamicChance_});
        add({"DynamicTimeLimit", &C::dynamicTimeLimit_});
        add({"ChanceEachChat", &C::chanceEachChat_});
        add({"ChatText", &C::chatText_});
        add({"Dynamic", &C::dynamic_});
        return r;
    }();
    readKeyTable(*this, entry ? *entry : key_table::emptyEntry(), rows);
    // Both values derive from the dialog type and must be set after the table is read; matches
    // uses them instead of working them out for each query.
    dialogTypeHash_ = nameHash(dialogType_);
    normal_ = dialogType_.compareNoCase("Normal") == 0;
}

bool NpcChat::matches(bool normalOnly, const String& name, uint32_t hash, int level, int reputation) const
{
    if (normalOnly) {
        if (!normal_)
            return false;
    } else if (dialogTypeHash_ != hash || dialogType_.compareNoCase(name) != 0) {
        // Different names can share a hash, so an equal hash is confirmed by comparing the names.
        return false;
    }
    const float listenerLevel = float(level);
    const float listenerReputation = float(reputation);
    // A maximum of 0 does not mean unlimited: it shuts out every level or reputation above 0.
    return minLevel_ <= listenerLevel && listenerLevel <= maxLevel_ && minReputationLevel_ <= listenerReputation &&
           listenerReputation <= maxReputationLevel_;
}

float NpcChat::getChatWeight() const
{
    // Three lines at a chance of 0.5 weigh 1.5; a chat without lines weighs 0 and is not chosen.
    return float(chatText_.count()) * chanceEachChat_;
}

void NpcChat::getRandomLine(String& out) const
{
    const int index = Random::getInt(chatText_.count());
    out = index >= 0 ? chatText_[size_t(index)] : String();
}

NpcChat* NpcChat::chooseChat(const Array<NpcChat*>& chats, bool normalOnly, const String& name, uint32_t hash,
                             int level, int reputation)
{
    // Only positive weights take part: a negative ChanceEachChat in the data
    // must not cancel out another chat's share.
    auto weightOf = [&](const NpcChat* chat) {
        if (!chat || !chat->matches(normalOnly, name, hash, level, reputation))
            return 0.0f;
        const float weight = chat->getChatWeight();
        return weight > 0.0f ? weight : 0.0f;
    };

    float total = 0.0f;
    for (const NpcChat* chat : chats)
        total += weightOf(chat);
    if (!(total > 0.0f))
        return nullptr;

    // With weights 2, 0 and 3 the total is 5. A draw of 1.9 picks the first chat; a draw of 2
    // picks the third, because the sum must exceed r.
    const float r = Random::getFloat(total);
    float sum = 0.0f;
    NpcChat* lastWeighted = nullptr;
    for (NpcChat* chat : chats) {
        // Weighed by the same function as the total, so both passes leave out the same chats.
        const float weight = weightOf(chat);
        if (weight <= 0.0f)
            continue;
        lastWeighted = chat;
        sum += weight;
        if (sum > r)
            return chat;
    }
    // Rounding may leave the running sum a hair short of r.
    return lastWeighted;
}

void DynamicNpcChat::setListener(SafeClass* entity)
{
    listener = entity;
    // Kept apart from the pointer, which alone could not tell a line meant for everyone from one
    // whose listener is gone.
    noListener = entity == nullptr;
}

bool DynamicNpcChat::canBeSaidBy(const SafeClass* listenerEntity, NpcType speakerNpcType,
                                 const String& speakerName) const
{
    if (!noListener && listener.get() != listenerEntity)
        return false;
    if (npcType != speakerNpcType)
        return false;
    // This is a substring search, so a speaker whose name is only part of a longer word in the
    // text is refused as well.
    return text.find(speakerName) == -1;
}
