// The player's covenant: town, recruits, Think, the raids the player leads
// and shared adventures. Its records and notifications are in
// PlayerCovenantRecords.cpp.

#include "covenants/PlayerCovenant.h"

#include <cmath>

#include "covenants/Recruit.h"
#include "entities/Actor.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/Stash.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

namespace {

// Callers test the result for null, so the covenant's methods also work when no server is running.
ServerContext* server()
{
    return ServerContext::running();
}

}  // namespace

// The recruit list gets its length here, one null entry per possible recruit, and a null entry
// means a free slot throughout the class. The candidate record is made here too, so later code
// uses it without a null test.
PlayerCovenant::PlayerCovenant()
{
    // writePackedData reads the statistics 0 to sentStatCount - 1, so the list needs at least that
    // many entries.
    covenantStats.setCount(sentStatCount);
    inventory->setNumSlots(6, 8);
    recruitCount = 0;
    // A negative maximum is raised to 0 first, because converted to size_t it would become an
    // enormous length.
    recruits.assign(size_t(std::max(0, getMaxRecruits())), nullptr);
    candidateRecruit = new Recruit;
    clearTownState();
    setDefinition("Human");
}

// The recruit records belong to the covenant and are deleted with it, and so is the candidate
// record, though not the actor it points at.
PlayerCovenant::~PlayerCovenant()
{
    clearTownState();
    for (Recruit*& record : recruits) {
        delete record;
        record = nullptr;
    }
    // The candidate is a town NPC the covenant does not own: it stays in the world.
    candidateRecruit->entity = nullptr;
    delete candidateRecruit;
    candidateRecruit = nullptr;
    gate = nullptr;
}

// ---------------------------------------------------------------- overrides

void PlayerCovenant::updatePeoplePower()
{
    // The player counts first, then each recruit. A recruit with an actor in the world counts by
    // that actor's hero power. One without counts as its recorded level squared, so a level 5
    // record adds 25.
    int people = getHeroPower(player);
    for (const Recruit* record : recruits)
        if (record) {
            const Actor* actor = record->getEntity();
            const int memberLevel = record->getStat(CharacterStat::Level);
            people += actor ? getHeroPower(actor) : memberLevel * memberLevel;
        }
    setPower(CovenantPower::People, people);
}

// Recruits are valued by the inventory in their record, not by their actor, so a recruit without
// an actor in the world still counts.
void PlayerCovenant::updateItemsPower()
{
    int items = getSentientEquipmentValue(player);
    for (const Recruit* record : recruits)
        if (record)
            items += getEquipmentValue(record->getInventory());
    setPower(CovenantPower::Items, items);
}

bool PlayerCovenant::isRecruitActive(Entity* entity)
{
    return isRaiding() && player && entity && player->isInGroup(entity);
}

// Counts only recruits travelling in the player's group during a raid. Those who stayed at home
// are in neither number, and outside a raid both results are 0.
void PlayerCovenant::countRecruits(int& alive, int& dead)
{
    alive = dead = 0;
    if (!isRaiding() || !player)
        return;
    for (const Recruit* record : recruits) {
        Actor* actor = record ? record->getEntity() : nullptr;
        if (!actor || !player->isInGroup(actor))
            continue;
        if (actor->isAlive())
            ++alive;
        else
            ++dead;
    }
}

// When the forgotten covenant is the one being raided, the raid ends with it. The cast may give
// null, which endRaid accepts.
void PlayerCovenant::forgetEnemyCovenant(Covenant* other)
{
    Covenant::forgetEnemyCovenant(other);
    if (other && other->index == raidTarget)
        endRaid(Player::cast(player));
}

// A raid the town survived adds to both the won and the total count. A raid that destroyed the
// town was already added to the total by destroy, so the test for destroyed keeps it from being
// counted twice.
void PlayerCovenant::raidEnded(int covenantIndex)
{
    (void)covenantIndex;
    if (destroyed)
        return;
    addPlayerFunStat(int(CharacterFunStat::RaidsDefensiveWon));
    addPlayerFunStat(int(CharacterFunStat::RaidsDefensiveTotal));
}

// Statistics are taken before the base class does its work, because they depend on the state from
// before the destruction. A covenant that is already destroyed adds nothing on a second call.
// Outside a raid, only a destroyer without a covenant counts as monsters.
void PlayerCovenant::destroy(Entity* destroyer, bool killMembers, bool announce)
{
    if (!destroyed) {
        if (isBeingRaided(-1))
            addPlayerFunStat(int(CharacterFunStat::RaidsDefensiveTotal));
        else if (destroyer && !destroyer->getCovenant())
            addPlayerFunStat(int(CharacterFunStat::DestroyedByMonsters));
    }
    Covenant::destroy(destroyer, killMembers, announce);
}

// The leader is held as a Sentient, and the statistics exist only on a Player, so nothing is
// counted when the cast fails.
void PlayerCovenant::addPlayerFunStat(int stat)
{
    if (Player* p = Player::cast(player))
        p->funStats.changeStat(stat, 1);
}

// ---------------------------------------------------------------- stash and trade items

ItemBase* PlayerCovenant::getStashItem(int group, int slot)
{
    // The house group is looked up in the player's inventory and gives null while there is no
    // player. The other groups come from the covenant's own stash.
    if (group == houseGroup)
        return player && player->getInventory() ? player->getInventory()->getItem(group, slot) : nullptr;
    return inventory->getItem(group, slot);
}

// Chooses the holder by the same rule as getStashItem, so a group and slot name the same item in
// both. An empty slot is left alone.
void PlayerCovenant::removeStashItem(int group, int slot)
{
    InventoryBase* holder = group == houseGroup ? (player ? player->getInventory() : nullptr) : inventory;
    if (holder && holder->getItem(group, slot))
        holder->deleteItem(group, slot);
}

void PlayerCovenant::removeTradeItem(int group, int slot)
{
    InventoryBase* holder = player ? player->getInventory() : nullptr;
    if (holder && holder->getItem(group, slot))
        holder->removeItem(group, slot);
}

void PlayerCovenant::addItem(ItemBase* item)
{
    Player* leader = Player::cast(player);
    if (!leader || !item)
        return;
    // No room: the item falls beside the player.
    if (leader->addItemToInventory(item, 2, true) == 1)
        ItemGround::create(leader->getPosition(), item, false, false, true, false);
}

// ---------------------------------------------------------------- town

void PlayerCovenant::clearTownState()
{
    gate = nullptr;
    setRaidTarget(-1);
    setDestroyed(false);
    clearRelationships();
    clearAlarm();
}

// Places the town around the rules' start tile. A failed piece ends the work at once and leaves
// the pieces before it standing, so the lifestone or the gate may be missing afterwards and code
// that uses them has to test for null.
void PlayerCovenant::createTown()
{
    ServerContext* g = server();
    GameRules* rules = GameRules::instance();
    if (!g || !rules)
        return;
    int sx = 0, sy = 0;
    rules->getStartTile(sx, sy);
    const float tile = rules->TileSize;
    // Offsets are in tiles from the start tile and are turned into world units before snapping.
    // With a start tile of 10, 10, the offset -5, -2 means tile 5, 8 times the tile size.
    auto at = [&](int dx, int dy) {
        Position place(g->requests.getTownLevel(), Vector2(float(sx + dx) * tile, float(sy + dy) * tile));
        place.snapToGrid();
        return place;
    };
    position = at(0, 0);
    // Each piece stands only when the one before it stood.
    const struct {
        const char* entry;
        int dy;
    } stashes[] = {{"ObjectCovenantStash", -2}, {"ObjectBookshelf", 0}, {"ObjectPlayerStash", 2}};
    for (const auto& piece : stashes) {
        Stash* stash = Stash::create(piece.entry, at(-5, piece.dy));
        if (!stash)
            return;
        // The index ties the piece to this covenant, as it does for the lifestone and the gate
        // below.
        stash->covenantId = index;
    }
    auto* stone = new Entity;
    stone->setEntryByName("ObjectLifestone");
    stone->setPosition(at(0, 0));
    stone->setGridPosition(at(0, 0));
    stone->covenantId = index;
    // The town is made again at every join, so the world file keeps none of it.
    stone->dontSave = true;
    // Both values stay at -1 until a guard statistics update or the join data supplies real ones.
    stone->maxHealth = -1;
    stone->health = -1;
    // The entity is still ours when the world does not take it, so it has to be deleted here. Only
    // a stone that was added becomes the covenant's lifestone.
    if (g->addEntity(stone, false, false) == -1) {
        delete stone;
        return;
    }
    setLifestone(stone);
    Gate* townGate = Gate::create("ObjectGate", at(3, 0), 0);
    if (!townGate)
        return;
    townGate->covenantId = index;
    gate = townGate;
    createPedestals();
}

// The order matters: the guard statistics update sets the lifestone's maximum health, and only
// after it can the stone be filled to that maximum.
void PlayerCovenant::resetForNewWorld()
{
    setStat(CovenantStat::Money, 0);
    influence.clear();
    updateGuardStats();
    updatePeoplePower();
    updateItemsPower();
    if (Entity* stone = getLifestone())
        stone->health = stone->maxHealth;
    removeAllGuards();
}

void PlayerCovenant::storeRecruits()
{
    for (Recruit* record : recruits)
        if (record)
            record->copyFromEntity(record->getEntity());
}

// The old state goes first, then the new town is built, and only then are the recruits given new
// actors and placed. The reset comes last, so that the people's power is worked out from the
// actors just made.
void PlayerCovenant::rebuildTown()
{
    clearTownState();
    createTown();
    for (Recruit* record : recruits) {
        if (!record)
            continue;
        // The record takes the covenant's present index before its actor is made.
        record->covenant = index;
        if (Actor* actor = record->createEntity(this, false))
            record->placeEntity(getSpawnPosition(actor));
    }
    resetForNewWorld();
}

// Looks for a free spot up to nearRings rings around the place. If none is free, the entity gets
// the place's own position. Without a place or a server the result has level -1, which callers
// must treat as no position.
Position PlayerCovenant::findNear(Entity* place, Entity* entity)
{
    ServerContext* g = server();
    if (!place || !g)
        return Position(-1, Vector2());
    Position found;
    if (g->spatial.findFreePosition(place->getPosition(), nearRings, found, entity, false, false, false, 0))
        return found;
    return place->getPosition();
}

Position PlayerCovenant::getPositionNearGate(Entity* entity)
{
    return findNear(gate.get(), entity);
}

Position PlayerCovenant::getPositionNearLifestone(Entity* entity)
{
    return findNear(getLifestone(), entity);
}

// ---------------------------------------------------------------- recruits

Entity* PlayerCovenant::getRecruitEntityFor(int slot, Entity* requester) const
{
    // The slot is checked against the current maximum and also against the list's real length,
    // since the two need not agree.
    if (slot < 0 || slot >= getMaxRecruits() || slot >= recruits.count() || !requester)
        return nullptr;
    const Recruit* record = recruits[size_t(slot)];
    return record ? record->getEntity() : nullptr;
}

// Matches on the live entity, so a record whose actor is not in the world cannot be found this
// way. A null entity ends the loop at once and gives null.
Recruit* PlayerCovenant::findRecruitRecord(const Entity* entity) const
{
    const int slots = std::min(getMaxRecruits(), recruits.count());
    for (int slot = 0; slot < slots && entity; ++slot) {
        Recruit* record = recruits[size_t(slot)];
        if (record && record->getEntity() == entity)
            return record;
    }
    return nullptr;
}

void PlayerCovenant::storeRecruitEntity(Entity* entity)
{
    if (Recruit* record = findRecruitRecord(entity))
        record->storeEntity();
}

// An occupied slot is refused rather than replaced, so a recruit has to be dismissed before
// another can take its place. On success the record is filled from the actor, the traits are
// applied, and the recruit count and guard statistics are brought up to date.
void PlayerCovenant::addRecruit(int slot, Actor* actor)
{
    if (!actor || slot < 0 || slot >= recruits.count() || recruits[size_t(slot)])
        return;
    auto* record = new Recruit;
    record->covenant = index;
    record->copyFromEntity(actor);
    record->setEntity(actor, false);
    recruits[size_t(slot)] = record;
    applyTraits(actor);
    recruitCount = getNumRecruits();
    updateGuardStats();
}

void PlayerCovenant::sendRecruitHome(Entity* entity)
{
    Actor* actor = Actor::cast(entity);
    if (!actor || !findRecruitRecord(actor))
        return;
    const Position home = getSpawnPosition(actor);
    actor->warpTo(home);
    actor->setHomePosition(home);
}

// The actor leaves its equipment behind and stops following before its record goes.
void PlayerCovenant::dismissRecruit(int slot, Entity* requester)
{
    Sentient* leader = Sentient::cast(requester);
    if (slot < 0 || slot >= getMaxRecruits() || slot >= recruits.count() || !leader)
        return;
    Recruit*& record = recruits[size_t(slot)];
    if (!record)
        return;
    if (Actor* actor = record->getEntity()) {
        actor->dropAllItems(equipmentGroup);
        leader->removeFollower(actor);
        // This finds the record through the list, so it has to run while the slot is still filled.
        storeRecruitEntity(actor);
    }
    delete record;
    // The variable refers to the list entry itself, so this frees the slot for addRecruit.
    record = nullptr;
    recruitCount = getNumRecruits();
}

// ---------------------------------------------------------------- think

void PlayerCovenant::think(float dt)
{
    Covenant::think(dt);
    ServerContext* g = server();
    Covenant* target = g && raidTarget != -1 ? g->covenants.get(raidTarget) : nullptr;
    if (target && !hasRaidStarted() && player) {
        const Position& at = player->getPosition();
        const float dx = at.x - target->position.x, dy = at.y - target->position.y;
        if (at.level == target->position.level && std::sqrt(dx * dx + dy * dy) < raidStartDistance) {
            // The registry turns the war into the raid, since this covenant plans it.
            g->diplomacy.setTreaty(index, raidTarget, CovenantTreaty::War, false);
            g->diplomacy.startCovenantRaid(index, raidTarget);
            // An offer still waiting on the raided covenant no longer stands.
            if (hasPendingOffer(raidTarget)) {
                clearPendingOffer(raidTarget, true);
                target->offerExpired(this);
            }
            // From now on hasRaidStarted is true, so the treaty and the raid are not set again on
            // later ticks.
            raidStarted = true;
        }
    }
    updateCandidateRecruit();
}

// The candidate is worked out afresh on every tick from what the player has selected. It is
// cleared first, so a changed selection or a dead actor drops out by itself. Vendors, secret
// monsters and uniques are refused, and a legend is accepted only when its NPC type is Recruit.
void PlayerCovenant::updateCandidateRecruit()
{
    candidateRecruit->setEntity(nullptr, true);
    Actor* actor = player ? Actor::cast(player->getSelectedEntity()) : nullptr;
    if (!actor || actor->getCovenant() || !actor->isAlive() || !actor->isNpcActor() || player->canAttack(actor))
        return;
    const MonsterType* type = actor->getMonsterType();
    if (!type || type->Vendor || type->SecretMonster || type->isUnique())
        return;
    if (type->isLegend() && actor->getNpcType() != NpcType::Recruit)
        return;
    candidateRecruit->setEntity(actor, true);
}

// ---------------------------------------------------------------- raids the player leads

void PlayerCovenant::startRaid(int targetIndex, const Array<int>& recruitSlots, Player* leader)
{
    ServerContext* g = server();
    Covenant* target = g ? g->covenants.get(targetIndex) : nullptr;
    // One raid at a time, on another covenant that still stands.
    if (!target || !leader || target == this || target->destroyed || destroyed || raidTarget != -1)
        return;
    leader->createGate(target->getLifestoneFrontPosition(), true, true);
    leader->warpTo(target->getLifestoneFrontPosition());
    setRaidTarget(targetIndex);
    leader->clearFollowers();
    const DatabaseEntry* system = Database::instance() ? Database::instance()->getEntry("GameSystem") : nullptr;
    // Without the database entry the limit is 0.
    const int limit = system ? system->getInt("MaxRaidGroupSize") : 0;
    for (int slot : recruitSlots) {
        Actor* actor = Actor::cast(getRecruitEntityFor(slot, leader));
        if (!actor)
            continue;
        if (!leader->canAddFollower(actor, limit)) {
            g->messages.sendMessage(leader, "$$AlreadyHaveMaxPartySize$$", 2, false);
            // The first recruit that does not fit ends the loop, so the order of the slots decides
            // who comes along.
            break;
        }
        leader->addFollower(actor, limit);
        actor->addEnemy(target->getLifestone());
    }
    raidStarted = false;
}

// Works without a leader too: the recruits still go home, while the leader's statistics, gates and
// warp are skipped. Once the target is back at -1, a further call returns at once and counts
// nothing.
void PlayerCovenant::endRaid(Player* leader)
{
    ServerContext* g = server();
    if (raidTarget == -1)
        return;
    // The target is looked up before the raid target is cleared, because whether it was destroyed
    // decides if the raid counts as won.
    Covenant* target = g ? g->covenants.get(raidTarget) : nullptr;
    if (leader) {
        leader->funStats.changeStat(int(CharacterFunStat::RaidsOffensiveTotal), 1);
        if (target && target->destroyed)
            leader->funStats.changeStat(int(CharacterFunStat::RaidsOffensiveWon), 1);
    }
    if (g)
        g->diplomacy.stopCovenantRaid(index, raidTarget);
    if (leader)
        leader->removeGates(true, true, true);
    setRaidTarget(-1);
    raidStarted = false;
    if (leader)
        leader->clearFollowers();
    // Every recruit with an actor is sent home, including those who did not join the raid, and
    // loses its enemies, among them the lifestone startRaid gave it.
    for (Recruit* record : recruits) {
        Actor* actor = record ? record->getEntity() : nullptr;
        if (!actor)
            continue;
        const Position home = getSpawnPosition(actor);
        actor->warpTo(home);
        actor->setHomePosition(home);
        actor->clearEnemies();
    }
    if (leader)
        leader->warpTo(getSpawnPosition(leader));
}

// ---------------------------------------------------------------- shared adventures

void PlayerCovenant::startSharedAdventure(Covenant* other)
{
    ServerContext* g = server();
    Sentient* partner = other ? other->getLeader() : nullptr;
    if (!player || !partner || !g)
        return;
    if (isRaiding() || isBeingRaided(-1) || other->isRaiding() || other->isBeingRaided(-1)) {
        g->messages.sendMessage(player, "$$CantAdventureTogetherDuringRaids$$", 2, false);
        return;
    }
    if (g->questBoard.hasOpenQuestOfType(QuestType::TownAttack) || g->questBoard.hasOpenQuestOfType(QuestType::Siege)) {
        g->messages.sendMessage(player, "$$CantAdventureTogetherDuringTownAttacks$$", 2, false);
        return;
    }
    // Followers are cleared first, so the partner joins an empty group.
    player->clearFollowers();
    sharedAdventurePartner = other->index;
    other->startSharedAdventure(this);
    player->addFollower(partner, 2);
    const String otherName = GameRules::instance()->getCovenantNameText(other);
    g->messages.sendMessage(player, LocSystem::buildKey("AdventuringWithX", "%s", otherName.c_str()), 2, false);
}

// Called with this covenant, the player is the one stopping and the partner is told. Called with
// another covenant, the partner stopped and the player gets the message. Both ways end with the
// followers cleared and no partner, and a call without a partner does nothing.
void PlayerCovenant::stopSharedAdventure(Covenant* other)
{
    ServerContext* g = server();
    if (sharedAdventurePartner == -1)
        return;
    if (other == this) {
        Covenant* partner = g ? g->covenants.get(sharedAdventurePartner) : nullptr;
        if (partner && partner != this) {
            // The partner hears who stopped.
            partner->stopSharedAdventure(this);
        }
    } else if (g && player && other) {
        const String otherName = GameRules::instance()->getCovenantNameText(other);
        g->messages.sendMessage(player, LocSystem::buildKey("XHasStoppedAdventuringWithUs", "%s", otherName.c_str()), 2,
                                false);
    }
    if (player)
        player->clearFollowers();
    sharedAdventurePartner = -1;
}
