// The local player's own records: the kills and deaths by monster archetype
// (the bestiary), the journal, the help topics this character has seen, the
// item set in hand and its side of a trade with another player.

#include <algorithm>

#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"

namespace {

// The id a kill or death is recorded under: the monster type's archetype
// (humans share one record), else the given index.
int recordId(int entryId)
{
    const GameRules* rules = GameRules::instance();
    const DatabaseEntry* archetype = rules ? rules->getArchetypeEntryOfMonsterType(entryId) : nullptr;
    // With no rules loaded or no archetype for the entry, the id passes through unchanged, so the
    // event is still counted, under the entry's own id.
    if (!archetype)
        return entryId;
    // Every archetype flagged Npc is folded into the one ArchetypeHuman id. If that entry can't be
    // found, control falls through and the Npc's own archetype id is used.
    if (archetype->getBool("Npc")) {
        Database* database = Database::instance();
        if (const DatabaseEntry* human = database ? database->getEntry("ArchetypeHuman") : nullptr)
            return human->getId();
    }
    return archetype->getId();
}

// The first meeting with a kind of monster names it in the bestiary.
void announceBestiaryEntry(int id)
{
    Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntryById(id) : nullptr;
    GameClient* game = GameClient::instance();
    if (!entry || !game || !entry->getBool("AddToBestiary"))
        return;
    const String& name = entry->getString("ArchetypeName");
    if (name.empty())
        return;
    game->addMessage(3, LocSystem::buildKey("XAddedToBestiary", "%s", name.c_str()), true, true);
}

// A linear search that works for both lists because their records share the archetypeId field. It
// returns -1 when nothing matches, and addRecord appends only after such a miss, so it adds no
// second record for an id.
template <typename Record>
int findRecord(const Array<Record>& records, int id)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].archetypeId == id)
            return int(i);
    return -1;
}

// Counts one event in records and only consults others. Take a kind that is first killed and later
// kills the player: the kill creates a record and announces the kind, while the death creates its
// own record but finds the id among the kills and stays silent.
template <typename Record, typename Other>
void addRecord(Array<Record>& records, const Array<Other>& others, int entryId)
{
    const int id = recordId(entryId);
    int index = findRecord(records, id);
    if (index < 0) {
        Record fresh;
        fresh.archetypeId = id;
        records.push_back(fresh);
        // The new record was appended at the end, so its index is the last one. The increment
        // below then serves new and existing records alike.
        index = int(records.size()) - 1;
        if (findRecord(others, id) < 0)
            announceBestiaryEntry(id);
    }
    ++records[size_t(index)].count;
}

// The id of the named entry is searched as it is, without going through recordId. Monsters counted
// under an archetype are therefore found by the archetype's name, such as ArchetypeHuman, and not
// by the name of their monster type. An unknown name or a missing record gives 0.
template <typename Record>
int countOf(const Array<Record>& records, const String& entryName)
{
    Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntry(entryName) : nullptr;
    if (!entry)
        return 0;
    const int index = findRecord(records, entry->getId());
    return index < 0 ? 0 : records[size_t(index)].count;
}

}  // namespace

// ---------------------------------------------------------------- kills and deaths

void PlayerClient::addKill(int entryId)
{
    addRecord(kills, deaths, entryId);
}

void PlayerClient::addDeath(int entryId)
{
    addRecord(deaths, kills, entryId);
}

// The id must be the one the record is stored under, since it is not mapped to an archetype here.
// The result is -1 when there is no such record.
int PlayerClient::getKillIndex(int id) const
{
    return findRecord(kills, id);
}

int PlayerClient::getDeathIndex(int id) const
{
    return findRecord(deaths, id);
}

int PlayerClient::getKillCount(const String& entryName) const
{
    return countOf(kills, entryName);
}

int PlayerClient::getDeathCount(const String& entryName) const
{
    return countOf(deaths, entryName);
}

// ---------------------------------------------------------------- the journal

void PlayerClient::addJournalEntry(const String& text)
{
    if (text.empty())
        return;
    String line;
    // Translation happens before storing, so an entry keeps the wording it had when it was
    // written. Without a localisation system the raw text goes through the same cleanup below.
    if (LocSystem* loc = LocSystem::instance()) {
        UCString wide;
        loc->translate(text, wide);
        line.setFromUCString(wide);
    } else {
        line = text;
    }
    line.unescapeNewlines();
    stripTextCodes(line);
    // A text that is not empty at first can become so through translation or the stripping of
    // codes. This second check keeps a bare time stamp out of the journal.
    if (line.empty())
        return;
    const GameClient* game = GameClient::instance();
    const Time clock = game ? game->getGameTime() : Time();
    // Days are folded into the hours: 2 days, 3 hours, 7 minutes and 9.8 seconds give "51:07:09 -
    // ". The cast drops the fraction of a second, and hours from 100 up simply take more digits.
    String entry = formatString("%02d:%02d:%02d - ", clock.days * 24 + clock.hours, clock.minutes, int(clock.seconds));
    entry += line;
    // The stamp guarantees that entry has a last character to look at. A text that already ends in
    // a newline gets no second one.
    if (entry.back() != '\n')
        entry += '\n';
    journal.push_back(entry);
}

// ---------------------------------------------------------------- help topics

void PlayerClient::showHelpTopic(const String& topicName, bool openMenu)
{
    const GameClient* game = GameClient::instance();
    UISystem* ui = UISystem::instance();
    if (!game || !game->isFirstUpdateDone() || !ui)
        return;
    // A chain of seen topics leads to the first unseen one; a loop in the
    // topics' follow-up names ends after every topic was tried once.
    String topic = topicName;
    // The bound allows one step more than there are topics. With 3 topics all seen in a row, steps
    // 0 to 2 pass them and step 3 meets the empty follow-up name and returns.
    for (int step = 0; step <= ui->getHelpTopicCount(); ++step) {
        if (topic.empty())
            return;
        const int index = ui->findHelpTopic(topic);
        if (index < 0)
            return;
        if (isHelpTopicSeen(index)) {
            topic = ui->getNextHelpTopic(index);
            // The menu opens by itself only for the topic that was asked for. A follow-up reached
            // through seen topics gets just its button.
            openMenu = false;
            continue;
        }
        // Offering a topic does not mark it as seen; that is left to markHelpTopicSeen. Until
        // then, further calls stop at this same topic.
        ui->addHelpTopicButton(index);
        if (openMenu) {
            // showCurrentHelpTopic reads this variable back, so it has to hold the topic whose
            // menu was opened last.
            if (UserVarSystemBase* vars = UserVarSystemBase::instance())
                vars->setString("HelpTopic", topic);
            ui->showMenuByName("helpTopic", true);
        }
        return;
    }
}

// Marking a topic also offers the next unseen one in its chain, as a button without opening the
// menu. The flag must be set before that call, or a chain leading back here would offer this topic
// again.
void PlayerClient::markHelpTopicSeen(int index)
{
    UISystem* ui = UISystem::instance();
    if (index < 0 || !ui || index >= ui->getHelpTopicCount())
        return;
    // The set grows to the full topic count on demand, so the checked index is sure to fit.
    if (helpTopicsSeen.size() < ui->getHelpTopicCount())
        helpTopicsSeen.resize(ui->getHelpTopicCount());
    helpTopicsSeen.set(index);
    showHelpTopic(ui->getNextHelpTopic(index), false);
}

void PlayerClient::markAllHelpTopicsSeen()
{
    // Taking the larger size means the set never shrinks here. Without a UI system, only the flags
    // it already holds are set.
    if (const UISystem* ui = UISystem::instance())
        helpTopicsSeen.resize(std::max(helpTopicsSeen.size(), ui->getHelpTopicCount()));
    helpTopicsSeen.setAll(true);
}

void PlayerClient::resetHelpTopics()
{
    // The flags are cleared first, because showHelpTopic would otherwise skip the current topic as
    // seen and move along its chain.
    helpTopicsSeen.setAll(false);
    showCurrentHelpTopic();
}

// ---------------------------------------------------------------- title and game modes

String PlayerClient::getPlayerTitle() const
{
    // The thresholds are tested from the highest down, so the first match is the right rank: level
    // 24 is Amateur, level 25 is Expert.
    const int characterLevel = stats.getStat(int(CharacterStat::Level));
    const char* rank = characterLevel >= 100  ? "$$Grandmaster$$"
                       : characterLevel >= 50 ? "$$Master$$"
                       : characterLevel >= 25 ? "$$Expert$$"
                       : characterLevel >= 10 ? "$$Amateur$$"
                                              : "$$Apprentice$$";
    const String className = characterClass ? characterClass->getDisplayName(&stats) : String();
    String title = LocSystem::buildKey("PlayerTitle", "%d %s %s", characterLevel, rank, className.c_str());
    // The highest status flag set names the status.
    static const std::pair<int, const char*> statuses[] = {
        {8, " ($$ZarnStatusLegend$$)"},
        {7, " ($$ZarnStatusElite$$)"},
        {6, " ($$ZarnStatusChampion$$)"},
        {5, " ($$ZarnStatusFree$$)"},
    };
    for (const auto& [flag, suffix] : statuses)
        if (playerFlags.test(flag))
            return title + suffix;
    return title;
}

String PlayerClient::getNameWithTitle() const
{
    return playerName + " " + getPlayerTitle();
}

// Appends to out and leaves it untouched when no mode is set. With flags 65 and 67, the short
// parenthesised form adds " ($$CharacterOptions$$ - $$HardcoreModeAbbrev$$ $$CursedModeAbbrev$$)";
// the long form puts each mode on its own line.
void PlayerClient::appendGameModeText(bool longForm, bool parenthesised, String& out) const
{
    struct GameMode {
        int flag;
        const char* key;
    };
    // The order of this table is the order in the text, which is why flag 76 can stand right after
    // 65.
    static const GameMode modes[] = {
        {65, "HardcoreMode"}, {76, "SemiHardcoreMode"}, {66, "LonerChallengeMode"}, {67, "CursedMode"},
        {69, "EgoMode"},      {70, "UnluckyMode"},      {71, "PovertyMode"},        {72, "HonorableDeathMode"},
        {73, "FragileMode"},  {74, "ClumsyMode"},       {75, "LostMode"},           {77, "PrimaDonnaMode"},
        {78, "OnlyHopeMode"}, {79, "HungerMode"},
    };
    String joined;
    for (const GameMode& mode : modes) {
        if (!playerFlags.test(mode.flag))
            continue;
        joined += longForm ? "$$" + String(mode.key) + "$$\n" : " $$" + String(mode.key) + "Abbrev$$";
    }
    if (joined.empty())
        return;
    // Each short piece starts with a space as separator, so the first one is cut off. This relies
    // on the check for an empty text above.
    if (!longForm)
        joined = joined.substringFrom(1);
    if (parenthesised)
        out += " (";
    out += "$$CharacterOptions$$";
    out += longForm ? ":\n" : " - ";
    out += joined;
    if (parenthesised)
        out += ")";
}

String PlayerClient::getGameModeText(bool longForm) const
{
    String text;
    appendGameModeText(longForm, false, text);
    return text;
}

void PlayerClient::showCurrentHelpTopic()
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        showHelpTopic(vars->getString("HelpTopic"), true);
}

// Can be called for the same entity repeatedly, since showHelpTopic passes over seen topics. One
// sighting may offer several topics, as with an item that leads to both Alt and Bags.
void PlayerClient::onEntitySeen(const EntityClient* entity)
{
    const DatabaseEntry* entry = entity ? entity->getEntry() : nullptr;
    if (!entry)
        return;
    switch (entry->getType()) {
    case DatabaseEntryType::Item:
    case DatabaseEntryType::Money:
    case DatabaseEntryType::QuestItem:
        showHelpTopic("Alt", false);
        // At most one of these is offered, and rarity goes before type: a bag with a rarity above
        // 0 leads to ItemRarity, not Bags.
        if (entry->getType() == DatabaseEntryType::Money)
            showHelpTopic("Money", false);
        else if (entity->itemRarity > 0)
            showHelpTopic("ItemRarity", false);
        else if (entity->itemType == int32_t(ItemType::Bag))
            showHelpTopic("Bags", false);
        break;
    case DatabaseEntryType::MonsterType:
        if (entry->getName() == "MonsterCaveIn")
            showHelpTopic("CaveIns", false);
        break;
    case DatabaseEntryType::Trap:
        if (entry->getName() == "TrapAcid")
            showHelpTopic("Acid", false);
        break;
    case DatabaseEntryType::Door:
        if (entity->isSecret)
            showHelpTopic("SecretDoors", false);
        break;
    default:
        break;
    }
    // Below the town: what can be used or fights back without being a monster.
    if (position.level != 0 && entry->getType() != DatabaseEntryType::MonsterType &&
        (entity->isEnemy(false) || entity->isUsable()))
        showHelpTopic("ObjectInteraction", false);
}

// ---------------------------------------------------------------- the item set

void PlayerClient::switchItemSet()
{
    // The set flips even without an inventory; only the sound below depends on one. No item is
    // moved here.
    weaponSet = weaponSet == 0 ? 1 : 0;
    if (!inventory)
        return;
    // The first of the swapped weapons is heard.
    const int backup = int(InventoryGroupIndex::Backup);
    const int equipment = int(InventoryGroupIndex::Equipment);
    // Each pair is a group and a slot, tried in this order until an occupied place is found. If
    // all four are empty, the switch is silent.
    const int places[4][2] = {{backup, 0}, {equipment, 14}, {backup, 1}, {equipment, 15}};
    for (const auto& place : places) {
        // The cast is unchecked, so the items in this inventory must really be ItemClient objects.
        if (const auto* item = static_cast<const ItemClient*>(inventory->getItem(place[0], place[1]))) {
            item->playDropSound();
            return;
        }
    }
}

// Sums the Equipment group alone, skipping empty slots; weapons lying in the Backup group don't
// add to the cost.
int PlayerClient::getEquipmentRepairCost() const
{
    if (!inventory)
        return 0;
    int cost = 0;
    for (int slot = 0; slot < equipedLocationCount; ++slot)
        if (const ItemBase* item = inventory->getItem(int(InventoryGroupIndex::Equipment), slot))
            cost += item->getRepairCost();
    return cost;
}

// ---------------------------------------------------------------- a trade with another player

namespace {

void queueRequest(const String& line)
{
    if (const GameClient* game = GameClient::instance())
        game->queueRequest(line);
}

}  // namespace

void PlayerClient::requestTrade()
{
    // A partner number of -1 means that no trade is going on, the one state in which a request is
    // sent.
    if (tradePartnerEntnum != -1)
        return;
    queueRequest("requestTrade");
    tradeRequestSent = true;
}

void PlayerClient::cancelTradeRequest()
{
    if (!tradeRequestSent)
        return;
    queueRequest("cancelTradeRequest");
    tradeRequestSent = false;
}

// The agreement is tied to a version. After agreeing to version 4, a change of tradeVersion to 5
// makes the two numbers differ, which voids the agreement without any reset.
void PlayerClient::finalizeTrade()
{
    queueRequest(formatString("finalizeTrade %d", tradeVersion));
    agreedTradeVersion = tradeVersion;
}

void PlayerClient::withdrawTradeAgreement()
{
    // After the trade changed, the agreement was to an older version and has already lapsed.
    if (agreedTradeVersion != tradeVersion)
        return;
    // The -1 takes the place of a version number to withdraw. Storing it as the agreed version as
    // well makes a repeated call return early while tradeVersion is a real version.
    queueRequest("finalizeTrade -1");
    agreedTradeVersion = -1;
}
