/*
 * Looks up one statistic of the game state by name and turns it into text. The "stat" key resolves
 * names into a kind and indexes; readStat then uses the widget's entity type and that kind to pick
 * the player, a covenant, a recruit, a replica or the global leaders as the source. The text
 * methods add conversions, colours and a maxed mark on top of getValue and getMaxValue. Values are
 * read again on every call and draw rebuilds the text each time. A missing source reads as 0, so
 * callers cannot tell it from a real 0.
 */
#include "ui/UIStatValue.h"

#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/GlobalStats.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/EnumNames.h"
#include "foundation/LocSystem.h"
#include "foundation/TextParser.h"
#include "items/Money.h"
#include "platform/TimerSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"

namespace {

// Its code is appended after each run of coloured text built here; a new coloured text must do the
// same.
constexpr int popColor = 145;
// The attributes must stay contiguous. An attribute's distance from the first one is also the stat
// number of its base value and its number in the class and rule tables.
constexpr int firstAttribute = int(CharacterStat::Strength);
constexpr int lastAttribute = int(CharacterStat::Spirit);

PlayerCovenantClient* ownCovenant()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getPlayerCovenant() : nullptr;
}

// A covenant's statistic of the kind; false when the kind is not a covenant's.
bool covenantStat(CovenantBase* covenant, StatType kind, int index, int& value)
{
    value = 0;
    switch (kind) {
    case StatType::Covenant:
    case StatType::PlayerCovenant:
        value = covenant ? covenant->stats.getStat(index) : 0;
        return true;
    case StatType::CovenantFun: {
        // The fun totals belong to PlayerCovenantClient, so playerControlled() has to be checked
        // before the static_cast.
        const auto* own = covenant && covenant->playerControlled() ? static_cast<PlayerCovenantClient*>(covenant)
                                                                   : nullptr;
        value = own ? own->funStatTotals.getStat(index) : 0;
        return true;
    }
    // Only three indexes of this kind are a covenant's. The others return false so that readStat
    // can go on to the recruit or the replica, whereas a missing covenant still returns true with
    // 0.
    case StatType::Other:
        if (index == int(StatOtherIndex::CovenantHealth))
            value = covenant ? covenant->getHealth() : 0;
        else if (index == int(StatOtherIndex::CovenantMaxHealth))
            value = covenant ? covenant->getMaxHealth() : 0;
        else if (index == int(StatOtherIndex::CovenantPower))
            value = covenant ? covenant->getStrength() : 0;
        else
            return false;
        return true;
    default:
        return false;
    }
}

// The stat's number in its kind's name table; -1 for a kind outside the tables.
int statIndexInKind(StatType kind, const String& name)
{
    // The same index means different stats in different tables, so a result is valid only together
    // with the kind it was looked up for.
    switch (kind) {
    case StatType::Normal:
    case StatType::GlobalNormal:
        return int(characterStatFromName(name));
    case StatType::Fun:
    case StatType::GlobalFun:
        return int(characterFunStatFromName(name));
    case StatType::Covenant:
    case StatType::PlayerCovenant:
        return int(covenantStatFromName(name));
    case StatType::CovenantFun:
        return int(covenantFunStatFromName(name));
    case StatType::GlobalOther:
    case StatType::Other:
        return int(statOtherIndexFromName(name));
    }
    return -1;
}

// The stats of the kind Other that any replica carries.
int replicaStat(const EntityClient* entity, int index, bool withPower)
{
    if (!entity)
        return 0;
    switch (StatOtherIndex(index)) {
    case StatOtherIndex::Health:
        return entity->health;
    case StatOtherIndex::MaxHealth:
        return entity->maxHealth;
    case StatOtherIndex::Power:
        return withPower ? entity->getMana() : 0;
    case StatOtherIndex::MaxPower:
        return withPower ? entity->getMaxMana() : 0;
    case StatOtherIndex::TimedEvent:
        // Times are passed on as whole hundredths, because every stat is read as an int: 2.5
        // seconds become 250.
        return int(entity->getTimerElapsed() * 100.0f);
    case StatOtherIndex::MaxTimedEvent:
        return int(entity->getTimerDuration() * 100.0f);
    default:
        return 0;
    }
}

String colorCode(int color)
{
    return ColorSystem::getColorCode(color);
}

}

StatConversionType statConversionTypeFromName(const String& name)
{
    // The position of a name becomes the enum value, so the order must follow StatConversionType.
    // A name left out would compile, since the array just ends in empty strings.
    static const String names[statConversionTypeCount] = {
        "None",
        "Money",
        "MoneyShort",
        "CovenantMoney",
        "Float",
        "TimeInTwoStats",
        "MonsterType",
        "MonsterTypeAtPlayerLevel",
        "Percent",
        "FloatPercent",
        "Level",
        "LargeNumber",
        "SimplePlusAndPercent",
    };
    return StatConversionType(
        enumFromName(name, names, statConversionTypeCount, int(StatConversionType::None), "StatConversionType", false));
}

// ---- keys ----

bool UIStatValue::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    // The order of the three reads is the order in the file: kind, stat, maximum.
    if (is("stat")) {
        const String kind = readValue(parser);
        const String stat = readValue(parser);
        const String maxStat = readValue(parser);
        setStat(kind, stat, maxStat);
    } else if (is("showName")) {
        showName_ = readFlag(parser);
    } else if (is("divider")) {
        divider_ = readValue(parser);
    } else if (is("conversionType")) {
        conversionType_ = statConversionTypeFromName(readValue(parser));
    } else if (is("showStringValue")) {
        showStringValue_ = readFlag(parser);
    } else if (is("showStat")) {
        showStat_ = readFlag(parser);
    } else if (is("maxedColor") || is("increasedColor") || is("decreasedColor")) {
        // An unknown name is None, which is off like White.
        const ColorType color = colorTypeFromName(readValue(parser));
        // The colour members use 0 for "no colour", and the text methods test for that before they
        // ask whether the stat is maxed, raised or lowered.
        const int value = color == ColorType::None ? 0 : int(color);
        (is("maxedColor") ? maxedColor_ : is("increasedColor") ? increasedColor_ : decreasedColor_) = value;
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

void UIStatValue::setStat(const String& kindName, const String& statName, const String& maxStatName)
{
    // Set before the names are looked up, because the kind chooses the table for both the stat and
    // its maximum. The two therefore always come from one table.
    statKind_ = statTypeFromName(kindName);
    statName_ = statName;
    const int kind = int(statKind_);
    if (kind < 0 || kind >= statTypeCount)
        return;
    statIndex_ = statIndexInKind(statKind_, statName);
    // An empty maximum becomes -1, which getMaxValue, isStatMaxed and getValueText take as "no
    // maximum".
    maxStatIndex_ = maxStatName.empty() ? -1 : statIndexInKind(statKind_, maxStatName);
}

// ---- reading the game state ----

int UIStatValue::getValue(int offset) const
{
    // The offset reaches the neighbouring stat in the same table; conversions that need two stats
    // read the second one with offset 1.
    return readStat(statIndex_ + offset);
}

int UIStatValue::getMaxValue() const
{
    // Without a maximum stat there is nothing to read.
    return maxStatIndex_ < 0 ? 0 : readStat(maxStatIndex_);
}

// Chooses by entity type first and by stat kind second. A negative index stands for a name that
// was not resolved and reads as 0.
int UIStatValue::readStat(int index) const
{
    if (index < 0)
        return 0;
    switch (entityType_) {
    case UIEntity::PlayerClient: {
        PlayerClient* player = localPlayer();
        if (!player)
            return 0;
        switch (statKind_) {
        case StatType::Normal:
            return player->stats.getStat(index);
        case StatType::Fun:
            return player->funStats.getStat(index);
        case StatType::Other:
            // Power comes from the replica through the other entity types only.
            if (index == int(StatOtherIndex::EquipmentWorth))
                return player->getEquipmentWorth();
            if (index == int(StatOtherIndex::InventoryWorth))
                return player->getInventoryWorth();
            if (index == int(StatOtherIndex::Dps)) {
                const EntityClient* replica = player->getServerEntity();
                // Fractions travel as hundredths: 12.5 becomes 1250, and the Float conversion
                // divides by 100 again to print 12.5. A plain number display would show the 1250.
                return replica ? int(replica->getDps() * 100.0f) : 0;
            }
            return replicaStat(player->getServerEntity(), index, false);
        case StatType::GlobalNormal:
        case StatType::GlobalFun:
        case StatType::GlobalOther: {
            // The leading character's number; the leader's name is the string value.
            const GlobalStats* global = GlobalStats::instance();
            String leader;
            int value = 0;
            if (global)
                global->getStatLeader(statKind_, index, leader, value);
            return value;
        }
        // The remaining kinds are the covenant ones, read from the player's own covenant. The
        // result flag can be ignored because covenantStat sets the value to 0 before anything
        // else.
        default: {
            int value = 0;
            covenantStat(ownCovenant(), statKind_, index, value);
            return value;
        }
        }
    }
    case UIEntity::Client: {
        // The slot of the server's player list, which keeps its holes.
        ClientFrontEnd* client = ClientFrontEnd::instance();
        // The player list is asked for health and maximum health only; other stats of these
        // entities read as 0.
        if (statKind_ != StatType::Other || !client)
            return 0;
        if (index == int(StatOtherIndex::Health))
            return client->getServerPlayerHealth(entityIndex_);
        if (index == int(StatOtherIndex::MaxHealth))
            return client->getServerPlayerMaxHealth(entityIndex_);
        return 0;
    }
    default:
        // Covenants are tried first, then the selected recruit, then the entity's replica. The
        // order matters, since each step lets through only the stats it does not know.
        if (const int at = getCovenantIndex(); at >= 0) {
            PlayerCovenantClient* own = ownCovenant();
            GameClient* game = GameClient::instance();
            // The player's own covenant object is preferred when its index matches; any other
            // index is looked up in the game.
            CovenantBase* covenant = own && own->index == at ? static_cast<CovenantBase*>(own)
                                     : game                  ? game->getCovenant(at, false)
                                                             : nullptr;
            if (int value = 0; covenantStat(covenant, statKind_, index, value))
                return value;
        }
        // A recruit's lasting statistics come from its covenant's record, not its replica.
        if (const RecruitClient* recruit = entityType_ == UIEntity::SelectedRecruit ? GameClient::getSelectedRecruit()
                                                                                    : nullptr) {
            if (statKind_ == StatType::Normal)
                return recruit->stats.getStat(index);
            if (statKind_ == StatType::Other && index == int(StatOtherIndex::Dps))
                return int(GameRules::getDamagePerSecond(&recruit->stats) * 100.0f);
        }
        // A replica is asked only for stats of the kind Other, so a Normal or Fun stat of another
        // entity ends here as 0.
        if (statKind_ != StatType::Other)
            return 0;
        return replicaStat(getEntity(), index, true);
    }
}

// ---- the attributes against their bases ----

int UIStatValue::attributeOfPlayer() const
{
    // The gate for everything that compares a value with its base. Any other entity, kind or stat
    // gives -1, which makes the raised, lowered and maxed tests false.
    if (entityType_ != UIEntity::PlayerClient || statKind_ != StatType::Normal)
        return -1;
    if (statIndex_ < firstAttribute || statIndex_ > lastAttribute)
        return -1;
    return statIndex_ - firstAttribute;
}

int UIStatValue::getBaseValue() const
{
    const int attribute = attributeOfPlayer();
    const PlayerClient* player = localPlayer();
    // The attribute's number is used directly as a stat index here, because the base values stand
    // first in the stat table in the same order.
    return attribute < 0 || !player ? 0 : player->stats.getStat(attribute);
}

int UIStatValue::getPassiveSkillBonus() const
{
    // Passive skills that need only a level raise the attribute for good:
    // they count with the base, not as a raise above it.
    const PlayerClient* player = localPlayer();
    if (attributeOfPlayer() < 0 || !player)
        return 0;
    // Summed in 64 bits, with the cast before the multiplication, so that large changes times
    // levels cannot overflow; the total is capped at the int maximum on return.
    int64_t bonus = 0;
    for (int tree = 0; tree < PlayerClient::skillTrees; ++tree)
        for (int slot = 0; slot < PlayerClient::skillSlots; ++slot) {
            const SkillDefinition* skill = player->getSkill(tree, slot);
            const int level = player->getSkillLevel(tree, slot);
            if (!skill || level <= 0 || !skill->Passive || skill->StatReq != CharacterStat::Level)
                continue;
            // The change counts once per level: 2 at level 3 adds 6. Negative changes are left
            // out, so a passive skill that lowers the attribute shows as a decrease.
            const int change = skill->StatChange.getStat(statIndex_);
            if (change > 0)
                bonus += int64_t(change) * level;
        }
    return bonus > INT32_MAX ? INT32_MAX : int(bonus);
}

bool UIStatValue::isIncreased() const
{
    // With a base of 20 and a passive bonus of 6, a value of 30 counts as raised and 24 as
    // lowered, while 26 is neither.
    return attributeOfPlayer() >= 0 && getBaseValue() + getPassiveSkillBonus() < getValue(0);
}

bool UIStatValue::isDecreased() const
{
    return attributeOfPlayer() >= 0 && getValue(0) < getBaseValue() + getPassiveSkillBonus();
}

bool UIStatValue::isBaseStatMaxed() const
{
    const int attribute = attributeOfPlayer();
    const PlayerClient* player = localPlayer();
    const GameRules* rules = GameRules::instance();
    if (attribute < 0 || !player || !player->characterClass || !rules)
        return false;
    // Compares the base alone with the rules' limit, so bonuses from equipment or skills do not
    // make an attribute count as maxed.
    return getBaseValue() >= rules->getMaxAttribute(attribute);
}

bool UIStatValue::isStatMaxed() const
{
    // Without a maximum stat the rules' attribute limit decides, which is false for everything
    // except the local player's attributes.
    if (maxStatIndex_ == -1)
        return isBaseStatMaxed();
    return getValue(0) >= getMaxValue();
}

// The class's starting value is the floor: true once the base has come down to it.
bool UIStatValue::isBaseStatAtMin() const
{
    const int attribute = attributeOfPlayer();
    const PlayerClient* player = localPlayer();
    if (statKind_ != StatType::Normal || attribute < 0 || !player || !player->characterClass)
        return false;
    return player->characterClass->getBaseAttribute(attribute) >= getBaseValue();
}

String UIStatValue::getBaseValueText(bool showMaxed) const
{
    const bool maxed = isBaseStatMaxed();
    // Colour and the "(maxed)" suffix are independent: the suffix follows showMaxed even when no
    // colour is set, and it lies inside the coloured run when one is.
    const bool coloured = maxedColor_ != 0 && maxed;
    String out = coloured ? colorCode(maxedColor_) : String();
    String number;
    number.assignFormat("%d", getBaseValue());
    out += number;
    if (showMaxed && maxed)
        out += " (maxed)";
    if (coloured)
        out += colorCode(popColor);
    return out;
}

// ---- texts ----

String UIStatValue::getStringValue() const
{
    const bool global = statKind_ == StatType::GlobalNormal || statKind_ == StatType::GlobalFun ||
                        statKind_ == StatType::GlobalOther;
    const GlobalStats* stats = GlobalStats::instance();
    // Only the global kinds have a string value, the name of the leading character; the rest give
    // an empty string.
    if (!global || !stats || statIndex_ < 0)
        return String();
    String leader;
    int value = 0;
    stats->getStatLeader(statKind_, statIndex_, leader, value);
    return leader;
}

String UIStatValue::getConvertedText() const
{
    // Read once for all cases. Each conversion expects its stat in a certain scale, so changing
    // how readStat scales a stat changes the text here too.
    const int v = getValue(0);
    String out;
    switch (conversionType_) {
    case StatConversionType::None:
        break;
    case StatConversionType::Money:
        out = formatMoney(v, true);
        break;
    case StatConversionType::MoneyShort:
        out = formatMoneyCompact(v);
        break;
    case StatConversionType::CovenantMoney:
        out.assignFormat("%d $$Crystals$$", v);
        break;
    case StatConversionType::Float:
        out.assignFormat("%.1f", double(v) / 100.0);
        break;
    case StatConversionType::TimeInTwoStats:
        // Built from two stats in a row, the following one passed first and the named one second.
        out = formatDuration(getValue(1), v, true);
        break;
    case StatConversionType::MonsterType:
    case StatConversionType::MonsterTypeAtPlayerLevel:
        out = GameClient::getSavedMonsterText(v, getValue(1),
                                              conversionType_ == StatConversionType::MonsterTypeAtPlayerLevel);
        break;
    case StatConversionType::Percent: {
        const int maximum = getMaxValue();
        // A maximum below 1 prints 0% instead of dividing by it; 45 of 60 prints 75%.
        out.assignFormat("%.0f%%", maximum < 1 ? 0.0 : double(v) / double(maximum) * 100.0);
        break;
    }
    case StatConversionType::FloatPercent:
        // The stat holds hundredths of a percent: 1234 prints 12.34%.
        out.assignFormat("%.02f%%", double(v) / 100.0);
        break;
    case StatConversionType::Level:
        out.assignFormat("$$LevelAbrev$$ %d", v);
        break;
    case StatConversionType::LargeNumber:
        out = LocSystem::formatNumber(v);
        break;
    case StatConversionType::SimplePlusAndPercent:
        // The sign is always written: 5 prints +5% and -5 prints -5%.
        out.assignFormat("%+d%%", v);
        break;
    }
    return out;
}

String UIStatValue::getValueText(bool nameMode, bool maxedAllowed) const
{
    // Maxed before raised before lowered.
    int color = 0;
    // The checks run in order and the first match wins, so a maxed stat that is also raised takes
    // the maxed colour. A colour of 0 skips its check and lets the next one apply.
    if (maxedColor_ != 0 && maxedAllowed && isStatMaxed())
        color = maxedColor_;
    else if (increasedColor_ != 0 && isIncreased())
        color = increasedColor_;
    else if (decreasedColor_ != 0 && isDecreased())
        color = decreasedColor_;
    String out = color != 0 ? colorCode(color) : String();
    // nameMode overrides showName_: the value is shown even on a widget set to show its name, and
    // only then can " (maxed)" be added.
    if (showName_ && !nameMode) {
        out += "$$" + statName_ + "$$";
    } else {
        // A string value goes before a conversion, and a conversion before the plain number; the
        // "value divider maximum" form is used only when a maximum stat is set and neither of the
        // others is.
        if (showStringValue_) {
            out += getStringValue();
        } else if (conversionType_ != StatConversionType::None) {
            out += getConvertedText();
        } else if (maxStatIndex_ == -1) {
            out += LocSystem::formatNumber(getValue(0));
        } else {
            String both;
            both.assignFormat("%s %s %s", LocSystem::formatNumber(getValue(0)).c_str(), divider_.c_str(),
                              LocSystem::formatNumber(getMaxValue()).c_str());
            out += both;
        }
        if (nameMode && maxedAllowed && isStatMaxed())
            out += " (maxed)";
    }
    if (color != 0)
        out += colorCode(popColor);
    return out;
}

String UIStatValue::getDecreaseCostText() const
{
    // Any widget naming one of the five attributes; its base is the stat five below.
    const int attribute = statIndex_ - firstAttribute;
    const PlayerClient* player = localPlayer();
    const GameRules* rules = GameRules::instance();
    if (attribute < 0 || attribute > lastAttribute - firstAttribute || !player || !player->characterClass || !rules)
        return String();
    // The price depends on how many points the base lies above the class's starting value: a base
    // of 25 with a start of 20 looks up the price for 5 points.
    const int points = player->stats.getStat(attribute) - player->characterClass->getBaseAttribute(attribute);
    const int cost = int(std::floor(rules->getPointsValueInt(ItemValueType::AttributeBuyBack, points)));
    String out = "$$CostToDecrease$$:";
    // Red only when the money is below the cost; having exactly enough shows green.
    out += colorCode(player->stats.getStat(int(CharacterStat::Money)) < cost ? int(ColorType::Red)
                                                                             : int(ColorType::Green));
    out += "\n  $$Money$$: " + formatMoney(cost, true);
    out += colorCode(popColor);
    return out;
}

String UIStatValue::getTextSourceText(UITextSource source, int value, const String& text)
{
    if (source == UITextSource::DecreaseAttributeMoney)
        return getDecreaseCostText();
    // Answered here with an empty string, so the base class is asked only about the other sources.
    if (source == UITextSource::None)
        return String();
    return UIWidget::getTextSourceText(source, value, text);
}

void UIStatValue::draw()
{
    // Overwrites the widget's text at every draw, so a text set from elsewhere does not last; with
    // showStat_ off it is emptied.
    setText(showStat_ ? getValueText(false, true) : String());
    UIWidget::draw();
}
