/*
 * Builds the tables by which menu files name enumeration values, and tells which text sources take
 * a text argument. Each table sits in a local static, so the first call fills it and later calls
 * return the same object. A name is tied to its value by position alone, so names and enumerators
 * have to keep the same order.
 */
#include "ui/UITypes.h"

namespace {

template <typename T>
EnumNames<T> makeTable(const char* label, const char* const* names, int count, T defaultValue)
{
    EnumNames<T> table;
    table.setup(label, count, defaultValue);
    // Name i goes to enumerator number i, so the enumeration has to count up from 0 without gaps:
    // Selected is third among the entities and gets 2.
    for (int i = 0; i < count; ++i)
        table.set(T(i), names[i]);
    return table;
}

const char* const textSourceNameList[] = {
#include "ui/UITextSourceNames.inc"
};

}

const EnumNames<UICondition>& uiConditionNames()
{
#define QUELLMOOR_UI_CONDITION_NAME(name) #name,
    // The macro list that makes the enumerators in the header makes these strings as well, so a
    // new condition enters both at the same place.
    static const char* const names[] = {QUELLMOOR_UI_CONDITIONS(QUELLMOOR_UI_CONDITION_NAME)};
#undef QUELLMOOR_UI_CONDITION_NAME
    static const EnumNames<UICondition> table = makeTable("UICondition", names, int(UICondition::Count),
                                                          UICondition::None);
    return table;
}

const EnumNames<UIEntity>& uiEntityNames()
{
    static const char* const names[] = {
        "PlayerServer",   "PlayerClient",         "Selected",      "SelectedRecruit",       "PartyMember",
        "PlayerCovenant", "PlayerCovenantServer", "EnemyCovenant", "SortedCovenantByPower", "Client"};
    // The count is written by hand: a new entity needs its enumerator, its name at the same place
    // and a higher number here.
    static const EnumNames<UIEntity> table = makeTable("UIEntity", names, 10, UIEntity::PlayerServer);
    return table;
}

const EnumNames<UIColorSource>& uiColorSourceNames()
{
    static const char* const names[] = {"None", "EntityClass", "Covenant"};
    static const EnumNames<UIColorSource> table = makeTable("UIColorSource", names, 3, UIColorSource::None);
    return table;
}

const EnumNames<UIMode>& uiModeNames()
{
    static const char* const names[] = {"Normal", "IncreaseSkill"};
    static const EnumNames<UIMode> table = makeTable("UIMode", names, 2, UIMode::Normal);
    return table;
}

const EnumNames<UITextSource>& uiTextSourceNames()
{
    static const EnumNames<UITextSource> table =
        makeTable("UITextSource", textSourceNameList, int(sizeof(textSourceNameList) / sizeof(textSourceNameList[0])),
                  UITextSource::None);
    return table;
}

bool textSourceTakesText(UITextSource source)
{
    // For a source missing from this list, the widget parser takes the next word as a number or,
    // failing that, as the name of another source.
    switch (source) {
    case UITextSource::SpecifiedUserVar:
    case UITextSource::TextFileDirect:
    case UITextSource::Text:
    case UITextSource::VirtualKeyRealKeyName:
    case UITextSource::HotKey:
    case UITextSource::NamedHotKey:
    case UITextSource::UserTotalStat:
    case UITextSource::UserTotalFunStat:
    case UITextSource::UserBestStat:
    case UITextSource::UserBestFunStat:
    case UITextSource::NumTrophies:
    case UITextSource::AdventureHighestStat:
    case UITextSource::AdventureLowestStat:
    case UITextSource::AdventureHighestFunStat:
    case UITextSource::AdventureLowestFunStat:
    case UITextSource::PlayerStat:
    case UITextSource::UserMonsterStatKills:
    case UITextSource::UserMonsterStatDeaths:
    case UITextSource::PlayerMonsterStatKills:
    case UITextSource::PlayerMonsterStatDeaths:
        return true;
    default:
        return false;
    }
}
