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
#include "rules/GameRules.h"
#include "ui/UISystem.h"

namespace {

// The id a kill or death is recorded under: the monster type's archetype
// (humans share one record), else the given index.
int recordId(int entryId)
{
    const GameRules* rules = GameRules::instance();
    const DatabaseEntry* archetype = rules ? rules->getArchetypeEntryOfMonsterType(entryId) : nullptr;
    if (!archetype)
        return entryId;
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

template <typename Record>
int findRecord(const Array<Record>& records, int id)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].archetypeId == id)
            return int(i);
    return -1;
}

template <typename Record, typename Other>
void addRecord(Array<Record>& records, const Array<Other>& others, int entryId)
{
    const int id = recordId(entryId);
    int index = findRecord(records, id);
    if (index < 0) {
        Record fresh;
        fresh.archetypeId = id;
        records.push_back(fresh);
        index = int(records.size()) - 1;
        if (findRecord(others, id) < 0)
            announceBestiaryEntry(id);
    }
    ++records[size_t(index)].count;
}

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

void PlayerClient::addKill(int entryId) { addRecord(kills, deaths, entryId); }

void PlayerClient::addDeath(int entryId) { addRecord(deaths, kills, entryId); }

int PlayerClient::getKillIndex(int id) const { return findRecord(kills, id); }

int PlayerClient::getDeathIndex(int id) const { return findRecord(deaths, id); }

int PlayerClient::getKillCount(const String& entryName) const { return countOf(kills, entryName); }

int PlayerClient::getDeathCount(const String& entryName) const { return countOf(deaths, entryName); }

// ---------------------------------------------------------------- the journal

void PlayerClient::addJournalEntry(const String& text)
{
    if (text.empty())
        return;
    String line;
    if (LocSystem* loc = LocSystem::instance()) {
        UCString wide;
        loc->translate(text, wide);
        line.setFromUCString(wide);
    } else {
        line = text;
    }
    line.unescapeNewlines();
    stripTextCodes(line);
    if (line.empty())
        return;
    const GameClient* game = GameClient::instance();
    const Time clock = game ? game->getGameTime() : Time();
    String entry = formatString("%02d:%02d:%02d - ", clock.days * 24 + clock.hours, clock.minutes, int(clock.seconds));
    entry += line;
    if (entry.back() != '\n')
        entry += '\n';
    journal.push_back(entry);
}

// ---------------------------------------------------------------- help topics

void PlayerClient::showHelpTopic(const String& name, bool openMenu)
{
    const GameClient* game = GameClient::instance();
    UISystem* ui = UISystem::instance();
    if (!game || !game->isFirstUpdateDone() || !ui)
        return;
    // A chain of seen topics leads to the first unseen one; a loop in the
    // topics' follow-up names ends after every topic was tried once.
    String topic = name;
    for (int step = 0; step <= ui->getHelpTopicCount(); ++step) {
        if (topic.empty())
            return;
        const int index = ui->findHelpTopic(topic);
        if (index < 0)
            return;
        if (isHelpTopicSeen(index)) {
            topic = ui->getNextHelpTopic(index);
            openMenu = false;
            continue;
        }
        ui->addHelpTopicButton(index);
        if (openMenu) {
            if (UserVarSystemBase* vars = UserVarSystemBase::instance())
                vars->setString("HelpTopic", topic);
            ui->showMenuByName("helpTopic", true);
        }
        return;
    }
}

void PlayerClient::markHelpTopicSeen(int index)
{
    UISystem* ui = UISystem::instance();
    if (index < 0 || !ui || index >= ui->getHelpTopicCount())
        return;
    if (helpTopicsSeen.size() < ui->getHelpTopicCount())
        helpTopicsSeen.resize(ui->getHelpTopicCount());
    helpTopicsSeen.set(index);
    showHelpTopic(ui->getNextHelpTopic(index), false);
}

void PlayerClient::markAllHelpTopicsSeen()
{
    if (const UISystem* ui = UISystem::instance())
        helpTopicsSeen.resize(std::max(helpTopicsSeen.size(), ui->getHelpTopicCount()));
    helpTopicsSeen.setAll(true);
}

void PlayerClient::resetHelpTopics()
{
    helpTopicsSeen.setAll(false);
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        showHelpTopic(vars->getString("HelpTopic"), true);
}

// ---------------------------------------------------------------- the item set

void PlayerClient::switchItemSet()
{
    weaponSet = weaponSet == 0 ? 1 : 0;
    // LATER(item replicas): the first item of Backup slot 0, Equipment slot 14, Backup slot 1,
    // Equipment slot 15 plays its drop sound (ItemClient::playDropSound).
}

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
    queueRequest("finalizeTrade -1");
    agreedTradeVersion = -1;
}
