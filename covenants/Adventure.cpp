// A computer-run covenant's adventures: what the party does away from a
// raid (adventure, town outing, town defence, shared adventure), the
// simulated battles fought on levels no player is on, their loot, the levels
// visited and the relations a shared adventure moves.

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/Recruit.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/CombatSystem.h"
#include "entities/Sentient.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Looked up afresh on each call and null while no game runs, so the callers below test the result
// before they use it.
ServerContext* server()
{
    return ServerContext::running();
}

// Without a running world the difficulty is 0, so experience and loot are then worked out for
// difficulty 0 instead of failing.
int levelDifficulty(int levelIndex)
{
    ServerContext* g = server();
    WorldAccess* world = g ? &g->world() : nullptr;
    return world ? world->getLevelDifficulty(levelIndex) : 0;
}

void restart(Timer& timer, float seconds)
{
    timer.start(seconds);
}

// An open quest of the type whose main or second actor is the entity.
bool questConcerns(QuestType type, const Entity* entity)
{
    ServerContext* g = server();
    for (int slot = 0; g && slot < g->questBoard.getQuestSlotCount(); ++slot) {
        const Quest* quest = g->questBoard.getQuest(slot);
        // A completed or failed quest no longer ties up its actors, even if it still sits in a
        // slot of the board.
        if (quest && quest->getType() == type && !quest->isComplete() && !quest->failed &&
            (quest->mainActor.get() == entity || quest->secondActor.get() == entity))
            return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the machine

AdventureChoice Covenant::getAdventureChoice()
{
    CovenantAdventure& a = adventure;
    // The choice is cached until the timer runs out, so a new alarm, raid or quest can reach
    // updateAdventure late by up to the span set below.
    if (a.choiceTimer.isActive() && !a.choiceTimer.isExpired())
        return a.cachedChoice;
    float seconds = definition ? definition->AdventureTypeTime : 0.0f;
    // An alarmed covenant thinks again after a different span: with a type time of 10 seconds and
    // a multiplier of 0.5, the choice holds for 5.
    if (isAlarmed() && definition)
        seconds *= definition->AlertAdventureTypeTimeMult;
    restart(a.choiceTimer, seconds);

    ServerContext* g = server();
    AdventureChoice choice = AdventureChoice::Adventure;
    // The order is the priority. A raid or an alarm keeps the party home even while the town is
    // attacked, and a town attack comes before a siege when both quests are open.
    if (raidTarget != -1 || isBeingRaided(-1) || isAlarmed()) {
        choice = AdventureChoice::Stay;
    } else if (g && g->questBoard.hasOpenQuestOfType(QuestType::TownAttack)) {
        choice = AdventureChoice::DefendTownAttack;
    } else if (g && g->questBoard.hasOpenQuestOfType(QuestType::Siege)) {
        choice = AdventureChoice::DefendSiege;
    } else {
        const Sentient* leader = getLeader();
        for (Recruit* record : recruits) {
            const Actor* actor = record ? record->getEntity() : nullptr;
            // In a shared adventure the leader's own fights are left out. Counted, they would give
            // Stay, and updateAdventure would end the shared adventure at the first enemy the
            // leader meets.
            if (!actor || (sharedAdventurePartner != -1 && actor == leader))
                continue;
            // One member in a fight is enough to hold the whole party, so the search stops here.
            if (actor->getEnemy()) {
                choice = AdventureChoice::Stay;
                break;
            }
        }
    }
    a.cachedChoice = choice;
    return choice;
}

// Runs the state machine. The usual round is AtHome, Adventuring, Back, TownOuting and AtHome
// again. A defence can start from AtHome, Back or TownOuting and ends in Back, as do Adventuring
// and Shared, because recallParty sets that state. Shared is entered only through
// startSharedAdventure.
void Covenant::updateAdventure()
{
    // While the covenant raids, the state stands still; whatever timer has run out meanwhile is
    // acted on at the first update after the raid.
    if (destroyed || isRaiding())
        return;
    CovenantAdventure& a = adventure;
    const AdventureChoice choice = getAdventureChoice();
    const bool defend = choice == AdventureChoice::DefendTownAttack || choice == AdventureChoice::DefendSiege;
    switch (a.state) {
    case AdventureState::AtHome:
        if (choice == AdventureChoice::Adventure)
            startAdventure();
        else if (defend)
            startDefence(choice);
        break;
    case AdventureState::DefendingTownAttack:
    case AdventureState::DefendingSiege: {
        const AdventureChoice held = a.state == AdventureState::DefendingTownAttack ? AdventureChoice::DefendTownAttack
                                                                                    : AdventureChoice::DefendSiege;
        // The defence lasts as long as the choice still names the same threat. When a town attack
        // gives way to a siege, the party first goes to Back, and the next update starts the siege
        // defence from there.
        if (choice == held)
            break;
        recallParty(true);
        // Clears the level 0 that startDefence gave each record, and also the level recallParty
        // has just chosen for the members who were away, so this loop has to come after the
        // recall.
        for (Recruit* record : recruits)
            if (record)
                record->level = -1;
        break;
    }
    case AdventureState::Adventuring:
        // The end of the adventure is tested before the battle timer, so no last round of battles
        // is fought when both have run out.
        if (choice != AdventureChoice::Adventure || a.adventureTimer.isExpired())
            recallParty(true);
        else if (a.battleTimer.isExpired())
            runSimulatedBattles();
        break;
    case AdventureState::Back:
        if (choice == AdventureChoice::Adventure)
            startTownAdventure();
        else if (defend)
            startDefence(choice);
        break;
    case AdventureState::TownOuting:
        // Stay does not cut an outing short; only a defence or the end of the rest does. The rest
        // has normally been running since recallParty, so time spent in Back counts towards it.
        if (defend)
            startDefence(choice);
        else if (a.restTimer.isExpired())
            a.state = AdventureState::AtHome;
        break;
    case AdventureState::Shared:
        // A defence ends the shared adventure too. Passing this covenant itself tells
        // stopSharedAdventure to end the partner's side as well.
        if (choice != AdventureChoice::Adventure)
            stopSharedAdventure(this);
        break;
    }
}

void Covenant::startAdventure()
{
    CovenantAdventure& a = adventure;
    // The clamp keeps the index inside the per-difficulty table of battle intervals, whatever
    // getDifficultyLevel returns.
    const int difficulty = std::clamp(int(getDifficultyLevel()), 0, CovenantDefinition::levelCount - 1);
    restart(a.battleTimer, definition ? definition->TimeBetweenSimilatedBattles[difficulty] : 0.0f);
    restart(a.adventureTimer, definition ? definition->TimePerAdventure : 0.0f);
    // The rest belongs to Back and the town outing; recallParty starts a new one when this
    // adventure ends.
    a.restTimer.stop();
    a.state = AdventureState::Adventuring;
    gatherParty();
}

void Covenant::startTownAdventure()
{
    CovenantAdventure& a = adventure;
    a.state = AdventureState::TownOuting;
    // The levels are set before gatherParty, which reads the hero's level to find where to move
    // the leader and which level to give the companion.
    for (Recruit* record : recruits)
        if (record)
            record->setLevel(0);
    gatherParty();
    ServerContext* g = server();
    Actor* npc = g ? g->town.randomNpc() : nullptr;
    // An NPC caught up in an open petrify or kidnapping quest is not visited. The outing then goes
    // on without a goal, since recallParty cleared the last one on the way into Back.
    if (npc && !questConcerns(QuestType::Petrify, npc) && !questConcerns(QuestType::Kidnapping, npc)) {
        a.hasGoal = true;
        a.goalPosition = npc->getPosition();
    }
    // Normally recallParty has already started the rest, and restarting it here would lengthen the
    // stay in town.
    if (!a.restTimer.isActive())
        restart(a.restTimer, definition ? definition->TimeBetweenAdventures : 0.0f);
}

// Also called in the middle of a town outing. That is possible because gatherParty breaks up the
// old party before it picks a new one.
void Covenant::startDefence(AdventureChoice choice)
{
    adventure.state = choice == AdventureChoice::DefendTownAttack ? AdventureState::DefendingTownAttack
                                                                  : AdventureState::DefendingSiege;
    for (Recruit* record : recruits)
        if (record)
            record->setLevel(0);
    gatherParty();
}

// ---------------------------------------------------------------- the party

void Covenant::gatherParty()
{
    Sentient* leader = getLeader();
    Recruit* hero = getHeroRecord();
    if (!leader || !hero)
        return;
    // Only whether the draw exceeds 1 matters: 1 sends the hero alone, anything higher adds one
    // companion if a candidate is found. A covenant with a single recruit therefore sends the hero
    // alone.
    const int n = Random::getIntRange(1, std::max(1, getNumRecruits()));
    // The old party is dissolved first, so nobody keeps an away flag or a leader from the last
    // trip.
    for (Recruit* record : recruits) {
        if (!record)
            continue;
        record->away = false;
        if (Actor* actor = record->getEntity())
            actor->setLeader(nullptr);
    }
    hero->away = true;
    const int heroLevel = hero->getLevel(true);
    ServerContext* g = server();
    WorldAccess* world = g ? &g->world() : nullptr;
    // The leader is moved in the world only when the level is loaded. Otherwise just the record
    // names the level, and runSimulatedBattles fights there without a map.
    if (heroLevel >= 0 && world && world->isLevelLoaded(heroLevel))
        teleport(leader, world->getRandomOpenPosition(heroLevel));
    if (n <= 1)
        return;
    Recruit* weakest = nullptr;
    for (Recruit* record : recruits) {
        // The hero was marked away above, which also keeps him from being picked as his own
        // companion.
        if (!record || record->away || !record->getEntity())
            continue;
        if (!weakest) {
            weakest = record;
            continue;
        }
        const int memberLevel = record->getStat(CharacterStat::Level);
        const int best = weakest->getStat(CharacterStat::Level);
        // The lowest level wins and experience breaks a tie: of two level 12 members with 300 and
        // 500 experience, the one with 300 goes. On a full tie the earlier slot is kept.
        if (memberLevel < best ||
            (memberLevel == best && record->getStat(CharacterStat::Xp) < weakest->getStat(CharacterStat::Xp)))
            weakest = record;
    }
    if (!weakest)
        return;
    weakest->away = true;
    // The companion takes the hero's level, so that simulated battles put both on the same one.
    weakest->setLevel(heroLevel);
    if (Actor* actor = weakest->getEntity())
        leader->addFollower(actor, std::max(1, g ? g->requests.maxRaidGroupSize() : 1));
}

// Ends whatever the party was doing and leaves the state at Back, so a caller that wants another
// state must set it afterwards, as startSharedAdventure does. With newLevel the returning members
// choose a level anew; without it they keep the one they had.
void Covenant::recallParty(bool newLevel)
{
    CovenantAdventure& a = adventure;
    restart(a.restTimer, definition ? definition->TimeBetweenAdventures : 0.0f);
    a.battleTimer.stop();
    a.adventureTimer.stop();
    a.state = AdventureState::Back;
    a.hasGoal = false;
    for (Recruit* record : recruits) {
        Actor* actor = record ? record->getEntity() : nullptr;
        // A record without an entity is passed over with its away flag unchanged; the next
        // gatherParty clears it.
        if (!actor)
            continue;
        if (record->away) {
            teleport(actor, getSpawnPosition(actor));
            record->away = false;
            if (newLevel)
                record->chooseLevel(+1);
        }
        // Cleared for members who stayed home as well, so no follower bond outlives the trip.
        actor->setLeader(nullptr);
    }
}

void Covenant::teleport(Entity* entity, const Position& place)
{
    ServerContext* g = server();
    if (!entity || !g)
        return;
    // The effect is shown twice, where the entity leaves and where it arrives. The second call
    // must follow the warp because it reads the entity's position again.
    g->spawnTemporaryEntity(CovenantAdventure::teleportEffect, entity->getPosition(),
                            CovenantAdventure::teleportEffectSeconds);
    entity->warpTo(place);
    g->spawnTemporaryEntity(CovenantAdventure::teleportEffect, entity->getPosition(),
                            CovenantAdventure::teleportEffectSeconds);
}

// ---------------------------------------------------------------- simulated battles

void Covenant::runSimulatedBattles()
{
    ServerContext* g = server();
    if (!g)
        return;
    CovenantAdventure& a = adventure;
    // The quest board is asked directly because the cached choice may still say Adventure. The
    // recall stops the battle timer, so returning without restarting it is right here.
    if (g->questBoard.hasOpenQuestOfType(QuestType::TownAttack)) {
        recallParty(false);
        return;
    }
    WorldAccess* world = &g->world();
    for (int i = 0; i < recruits.count(); ++i) {
        Recruit* record = recruits[size_t(i)];
        Actor* actor = record && record->away ? record->getEntity() : nullptr;
        if (!actor)
            continue;
        const int on = actor->getPosition().level;
        // Real play goes on where a player keeps the level running.
        if (on > 0 && world && world->isLevelLoaded(on) && actor->isActive())
            continue;
        // A lost battle, or a draw that brought no monster, also counts as fought, so the quest
        // and chest rolls below do not depend on winning.
        if (!simulateBattle(record))
            continue;
        const int levelIndex = record->getLevel(false);
        const int difficulty = levelDifficulty(levelIndex);
        // The chance is a fraction compared with a random draw up to 1: at 0.1, about one battle
        // in ten also pays quest experience.
        if (definition && definition->QuestChancePerBattle > Random::getFloat(1.0f))
            actor->addXp(difficulty, CovenantAdventure::xpQuest,
                         Random::getFloatRange(definition->QuestXpMultMin, definition->QuestXpMultMax));
        if (definition && definition->ChestChancePerBattle > Random::getFloat(1.0f)) {
            World* fullWorld = World::instance();
            const int n = fullWorld ? fullWorld->rollChestCount(levelIndex, -1, 1.0f) : 0;
            for (int c = 0; c < n && fullWorld; ++c) {
                DatabaseEntry* entry = fullWorld->getRandomChestSpawn(levelIndex);
                // Without a chest entry for this level the remaining chests are given up as well.
                if (!entry)
                    break;
                // Never placed: a simulated chest gathers nothing from the ground.
                auto* chest = new Chest;
                chest->setEntry(entry);
                chest->setLevel(difficulty);
                chest->position.level = levelIndex;
                lootChest(chest, actor, levelIndex);
                // The chest exists only for this roll. Its items are generated inside lootChest
                // and handed on through lootItem, so none of them goes with it.
                delete chest;
            }
        }
    }
    const int difficulty = std::clamp(int(getDifficultyLevel()), 0, CovenantDefinition::levelCount - 1);
    restart(a.battleTimer, definition ? definition->TimeBetweenSimilatedBattles[difficulty] : 0.0f);
}

bool Covenant::simulateBattle(Recruit* record)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    Actor* actor = record ? record->getEntity() : nullptr;
    if (!spawn || !actor)
        return true;
    const int levelIndex = record->getLevel(false);
    // The level's wandering-recruit chance times the covenant's recruiting makes
    // some draws a wandering recruit. The spawn system makes no recruit entity,
    // and a computer covenant's chance of taking one is 0: such a draw brings
    // no monster, and the battle counts as fought.
    SpawnedMonster* made = spawn->createLevelMonster(levelIndex, getStatMult(CovenantMultiplierType::Recruiting), false,
                                                     MonsterRarity::Normal, MonsterRarity::Boss);
    Actor* monster = made ? made->asActor() : nullptr;
    if (!monster) {
        // The spawn system may hand back something that is not an actor, or nothing at all. Either
        // way it is disposed of here, since deleting null does nothing.
        delete made;
        return true;
    }
    // Without a combat system the fight counts as lost. recordBattle is told of both outcomes,
    // while kill credit and loot need a win.
    const bool won = CombatSystem::instance() && CombatSystem::instance()->simulateRecruitFight(actor, monster);
    record->recordBattle(won);
    if (won) {
        actor->onKilledEntity(monster, true, nullptr);
        monster->health = 0;
        // Each item is taken out of the monster's inventory by lootItem, so this must happen
        // before the monster is deleted below.
        if (InventoryBase* carried = monster->getInventory())
            for (int slot = 0; slot < carried->getNumSlots(lootGroup); ++slot)
                if (ItemBase* item = carried->getItem(lootGroup, slot))
                    lootItem(item, carried, lootGroup, slot);
    }
    delete monster;
    return true;
}

// ---------------------------------------------------------------- loot

void Covenant::announceUniqueItem(ItemBase* item)
{
    ServerContext* g = server();
    if (!g || !item || !item->isSetOrBetter())
        return;
    const String text = LocSystem::buildKey("CovenantFoundUniqueItem", "%s %s",
                                            GameRules::instance()->getCovenantNameText(this).c_str(),
                                            item->getDisplayName(true).c_str());
    g->messages.broadcastMessage(text, 3, true);
}

// Takes over the item: on return it is either in the covenant's stores or deleted, so the caller
// must not use it again. A holder, if given, has its slot emptied first.
void Covenant::lootItem(ItemBase* item, InventoryBase* from, int group, int slot)
{
    if (!item)
        return;
    // The announcement reads the item's name, so it has to come before the paths below that may
    // delete the item.
    announceUniqueItem(item);
    // While a player deals with this covenant its stores stay as the player sees them: the item is sold.
    if (ServerContext* g = ServerContext::running(); g && g->diplomacy.isCovenantInUse(this)) {
        // The slot is emptied before the delete, or the holder would be left pointing at a freed
        // item.
        if (from)
            from->removeItem(group, slot);
        sellItem(item);
        delete item;
        return;
    }
    if (from)
        from->removeItem(group, slot);
    // A true result means the stores have taken the item; if they refuse it, it is still owned
    // here and has to be freed.
    if (!storeItem(item))
        delete item;
}

void Covenant::lootChest(Entity* chestEntity, Entity* looter, int levelIndex)
{
    // Without a looter the covenant's leader opens the chest, and the leader's stats shape the
    // loot.
    Sentient* by = Sentient::cast(looter ? looter : getLeader());
    Chest* chest = Chest::cast(chestEntity);
    if (!by || !chest)
        return;
    const int difficulty = levelDifficulty(levelIndex);
    // Such a chest pays secret experience in place of items, so no drop is rolled for it.
    if (chest->leadsToSecretLevel) {
        by->addXp(difficulty, CovenantAdventure::xpSecretChest, 1.0f);
        return;
    }
    const float chance = chest->getItemChance();
    SpawnSystem* spawn = SpawnSystem::instance();
    if (!spawn || chance <= 0.0f || chance <= Random::getFloat(1.0f))
        return;
    const int n = spawn->rollItemCount(chest->minItems, chest->maxItems, by->getStat(CharacterStat::ItemsChance));
    const int rarityBonus = chest->increasedMagicChance + by->getStat(CharacterStat::MagicChance);
    for (int i = 0; i < n; ++i) {
        // The items follow the level's difficulty and the looter's money and magic stats; the
        // chest adds its own magic bonus and the bounds of the item count.
        Item* item = spawn->generateItem(difficulty, true, by->getStat(CharacterStat::ExtraMoney), rarityBonus, -1, -1,
                                         -1.0f, -1, nullptr, ItemRarity::Normal);
        // The fresh item lies in no inventory, so the null holder makes lootItem ignore the group
        // and slot given here.
        lootItem(item, nullptr, 0, 0);
    }
}

// ---------------------------------------------------------------- levels and shared adventures

void Covenant::levelVisited(int levelIndex, Entity* entity)
{
    // The upper bound protects the fixed visitedLevels array, whose last valid index is 255.
    if (!entity || levelIndex < 0 || levelIndex >= CovenantAdventure::maxVisitedLevels)
        return;
    ServerContext* g = server();
    WorldAccess* world = g ? &g->world() : nullptr;
    if (world && levelIndex >= world->getLevelCount())
        return;
    bool& seen = adventure.visitedLevels[levelIndex];
    if (seen)
        return;
    seen = true;
    // The mark belongs to the whole covenant, so the first member to arrive gets the experience
    // and later ones get none. Level 0 is marked but pays nothing.
    if (levelIndex > 0)
        if (Sentient* sentient = Sentient::cast(entity))
            sentient->addXp(world ? world->getLevelDifficulty(levelIndex) : 0, CovenantAdventure::xpNewLevel, 1.0f);
}

void Covenant::startSharedAdventure(Covenant* other)
{
    if (!other)
        return;
    // Sets up this covenant's side only. The recall comes first because it leaves the state at
    // Back, which would overwrite Shared.
    recallParty(true);
    adventure.state = AdventureState::Shared;
    sharedAdventurePartner = other->index;
}

void Covenant::stopSharedAdventure(Covenant* other)
{
    if (adventure.state != AdventureState::Shared)
        return;
    recallParty(false);
    ServerContext* g = server();
    // The partner is fetched before the index is cleared, as the index is the only link to it.
    Covenant* partner = g ? g->covenants.get(sharedAdventurePartner) : nullptr;
    sharedAdventurePartner = -1;
    // Only the side called with itself passes the stop on. The partner is called with another
    // covenant and does not call back, so the two cannot call each other endlessly.
    if (other == this && partner && partner != this)
        partner->stopSharedAdventure(this);
}

void Covenant::sharedAdventureXp(Entity* entity, int xp)
{
    ServerContext* g = server();
    Covenant* partner = g ? g->covenants.get(sharedAdventurePartner) : nullptr;
    // Only what the partner's leader earns counts here. The last test keeps the partner's index
    // inside sharedXp.
    if (!partner || !definition || entity != partner->getLeader() || sharedAdventurePartner >= maxCovenants)
        return;
    float& gathered = sharedXp[sharedAdventurePartner];
    gathered += float(xp);
    const float needed = float(definition->SharedAdventureXp);
    if (needed <= 0.0f || gathered < needed)
        return;
    // The surplus is kept and each call pays at most once: with 1000 needed, 2300 gathered gives
    // one change and leaves 1300, so the next call pays again.
    gathered -= needed;
    const float change = std::abs(definition->RelationChangeSharedAdventureXp);
    changeRelation(partner->index, change);
    partner->relationChanged(index, change);
    // The two partners are in this list too; sharedAdventureNoticed returns at once for them.
    for (Covenant* covenant : g->covenants.all())
        if (covenant && !covenant->destroyed)
            covenant->sharedAdventureNoticed(partner, this);
}

void Covenant::sharedAdventureNoticed(Covenant* a, Covenant* b)
{
    if (!a || !b || a == this || b == this || !definition)
        return;
    const float j = definition->SharedAdventureJealousMinRelation;
    const float v = -std::abs(definition->RelationChangeSharedAdventureJealous);
    auto jealous = [&](Covenant* friendOf, Covenant* other) {
        const float r = getRelation(friendOf->index);
        // A minimum of 0 turns jealousy off, which also keeps the division below from dividing by
        // zero.
        if (j == 0.0f || r >= j)
            return;
        // With a positive minimum the loss grows as the relation falls: for a minimum of 50 and a
        // value of -10, a relation of 25 gives -5 and one of 0 gives -10.
        const float change = v * (1.0f - r / j);
        changeRelation(other->index, change);
        other->relationChanged(index, change);
    };
    // The relation to one partner decides the change towards the other. The order matters, since
    // the second call reads the relation to b after the first may have changed it.
    jealous(a, b);
    jealous(b, a);
}
