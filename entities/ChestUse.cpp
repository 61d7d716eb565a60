/*
 * Takes a container from the first touch to the loot on the ground. use checks the quest lock and
 * the key, then records who is opening, when and for how long; finishUse checks that record before
 * it calls open. Picking the lock, a matching trigger and breaking the container reach the loot
 * without that record. All these ways meet in giveLoot, which clears closed once the loot is out,
 * so no later call gives loot again. If items find no spot or a restricted draw fails, closed
 * stays set and opening can be tried again.
 */
#include "entities/Chest.h"

#include "entities/Gate.h"
#include "entities/Sentient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// A zero or negative chance fails without a draw. The comparison is strict: 0.25 passes on a draw
// of 0.1 and fails on a draw of 0.25.
bool passes(float chance)
{
    return chance > 0.0f && Random::getFloat(1.0f) < chance;
}

constexpr const char* lockedSound = "Sounds/Objects/doorLocked.ogg";
constexpr const char* pickedSound = "Sounds/Objects/lockPicked.ogg";
constexpr const char* secretFoundSound = "Sounds/secretFound.ogg";
constexpr float lockSoundRadius = 100.0f;

// The game clock as one number, so two moments can be subtracted across a change of minute, hour
// or day. Day 1, 02:03:04 gives 86400 + 7200 + 180 + 4 = 93784.
double clockSeconds()
{
    const Time& t = ServerContext::running()->clock.time;
    return double(t.days) * 86400.0 + double(t.hours) * 3600.0 + double(t.minutes) * 60.0 + double(t.seconds);
}

// Quests that are not complete keep their chests shut.
bool questAllowsOpening(const Chest* chest)
{
    return ServerContext::running()->quests.canChestOpen(chest);
}

void sendTo(Entity* player, const String& text, int type)
{
    ServerContext* server = ServerContext::running();
    server->messages.sendMessage(player, text, type, true);
}

}  // namespace

// ---------------------------------------------------------------- use

bool Chest::refuseLocked(Sentient* user)
{
    if (requiredKey.compareNoCase(basicKeyName) == 0)
        sendTo(user, "$$ChestLocked$$", 5);
    else
        sendTo(user, LocSystem::buildKey("RequiresKeyXChest", "$$%s$$", requiredKey.c_str()), 2);
    playSound(lockedSound, lockSoundRadius, 0);
    return true;
}

void Chest::use(Entity* user)
{
    Sentient* sentient = Sentient::cast(user);
    // Asked before the key, so useKey is not called while a quest still holds the chest shut.
    if (questLocked && !questAllowsOpening(this)) {
        sendTo(user, "$$ChestQuestLocked$$", 5);
        playSound(lockedSound, lockSoundRadius, 0);
        return;
    }
    // useKey runs only for a locked chest. A user that is no Sentient has no way to offer a key
    // and is refused.
    if (isLocked() && !(sentient && sentient->useKey(requiredKey))) {
        refuseLocked(sentient);
        return;
    }
    if (!user)
        return;
    float seconds = openTime;
    // A negative openTime takes the time from the tuning, by the user's and the chest's level;
    // zero opens at once.
    if (seconds < 0.0f)
        seconds = ServerContext::running()->tuning.getChestOpenTime(user->getStat(CharacterStat::Level), level);
    // The opening that finishUse may complete: this user, once the time is up.
    openUser = user;
    openGrantedAt = clockSeconds();
    openSeconds = seconds > 0.0f ? seconds : 0.0f;
    // A timed opening ends here and waits for a later finishUse. Without a time finishUse runs
    // directly, which works because the record it compares with was written just above.
    if (seconds > 0.0f) {
        if (sentient)
            sentient->startTimedAction(timedAction, seconds, Sentient::useEntityEvent);
    } else {
        finishUse(user);
    }
    if (trap)
        trap->tryTrigger(seconds, user);
}

void Chest::finishUse(Entity* user)
{
    if (!closed || !user)
        return;
    // Only a use that passed the key, the quest lock and the trap opens the
    // chest, and only once its time is up: a finish asked from anywhere else
    // (a remote command) does nothing.
    if (user != openUser.get())
        return;
    ServerContext* server = ServerContext::running();
    // The clock moves in frames, so a finish may come up to one frame early. With a frame of 0.05
    // s, an opening of 3 s is accepted from about 2.95 s on.
    const double tolerance = double(server->clock.frameTime) + 0.001;
    if (clockSeconds() - openGrantedAt + tolerance < double(openSeconds))
        return;
    // Cleared before opening, so one passed use opens at most once; if the chest stays shut, the
    // user has to start again with use.
    openUser = nullptr;
    open(user);
}

void Chest::open(Entity* opener)
{
    if (!closed || !opener)
        return;
    giveLoot(opener);
    // A restricted chest whose draw failed stays shut and stays in place.
    if (closed)
        return;
    if (!playAnimation("opening", AnimationPriority::Attak, AnimationPlayMode::PlayOnce, false, false))
        fadeAndRemove(fadeTime);
}

void Chest::stopUsing(Entity* user)
{
    if (Sentient* sentient = Sentient::cast(user))
        sentient->stopTimedAction();
    if (trap)
        trap->cancelTrigger(user);
    // Only the user who is opening loses the pending opening; another one who stops leaves it
    // alone.
    if (user && user == openUser.get())
        openUser = nullptr;
}

// ---------------------------------------------------------------- locks

void Chest::pickLock(Entity* picker)
{
    if (!picker)
        return;
    if (questLocked && !questAllowsOpening(this)) {
        sendTo(picker, "$$ChestQuestLocked$$", 5);
        playSound(lockedSound, lockSoundRadius, 0);
        return;
    }
    GameRules* rules = GameRules::instance();
    const int lockLevel = getLockLevel();
    const float chance = rules->getLockPickChance(lockLevel, picker->getStat(CharacterStat::LockPicking));
    const bool hadKey = isLocked();
    // An unlocked chest counts as picked without a draw, but gives no experience and leaves the
    // trap alone.
    if (!hadKey || passes(chance)) {
        sendTo(picker, "$$LockPicked$$", 2);
        playSound(pickedSound, lockSoundRadius, 0);
        if (hadKey) {
            // Emptied before open, so the lock stays off even when giveLoot has to leave the chest
            // shut.
            requiredKey.clear();
            if (Sentient* sentient = Sentient::cast(picker))
                sentient->addXp(lockLevel, 4, 1.0f);
            if (trap)
                trap->tryDisarm(picker);
        }
        open(Sentient::cast(picker));
        return;
    }
    sendTo(picker, "$$LockPickFailed$$", 2);
    playSound(lockedSound, lockSoundRadius, 0);
    if (trap && passes(rules->LockPickFailTrapChance))
        trap->tryTrigger(0.0f, picker);
}

// ---------------------------------------------------------------- triggers

void Chest::onTriggered(Entity* activator, const String& triggerName)
{
    // The required key doubles as the trigger's name, compared without regard to case. Without a
    // key no trigger opens the chest.
    if (requiredKey.empty() || triggerName.empty() || requiredKey.compareNoCase(triggerName) != 0)
        return;
    if (usable) {
        open(Sentient::cast(activator));
        return;
    }
    if (breakable) {
        // A hit for the whole remaining health comes first, because handleBeingAttacked breaks the
        // chest only once its health is gone.
        takeHit(Hit{.amount = health, .source = activator});
        handleBeingAttacked(activator);
    }
}

// ---------------------------------------------------------------- loot

bool Chest::addItem(Item* item)
{
    if (!item || isFull())
        return false;
    items.push_back(item);
    return true;
}

void Chest::giveLoot(Entity* opener)
{
    if (!closed)
        return;
    // Held items come first: a chest that holds something makes no random loot and opens no
    // passage. With five items and room for two, placed ends at 2, those two are erased and three
    // stay for the next try.
    if (!items.empty()) {
        // What finds no spot stays inside, and so does the chest: once one
        // item finds none, the later ones would search the same full ground.
        size_t placed = 0;
        while (placed < items.size() && ItemGround::create(position, items[placed], false, false, true, false))
            ++placed;
        items.erase(items.begin(), items.begin() + long(placed));
        if (!items.empty())
            return;
    } else if (leadsToSecretLevel) {
        openSecretPassage();
    } else if (!dropLoot(opener)) {
        return;
    }
    // Set before anyone is notified, so listeners already see the chest as open.
    closed = false;
    solid = false;
    notifyOpened(opener);

    Sentient* sentient = Sentient::cast(opener);
    if (reputationChange != 0 && sentient) {
        // The change actually made may differ from the one asked for; only a change other than
        // zero is shown, with a plus sign added for a gain.
        const int made = sentient->changeReputationPoints(reputationChange, sentient->getStat(CharacterStat::Level));
        ServerContext* server = ServerContext::running();
        if (made != 0)
            server->messages.sendToPlayer(sentient->getClientPlayer(),
                                          formatString("dmg %d %s%s$$rp$$", opener->entityNumber, made > 0 ? "+" : "",
                                                       LocSystem::formatNumber(made).c_str()));
    }
}

bool Chest::openSecretPassage()
{
    ServerContext* server = ServerContext::running();
    WorldAccess* world = &server->world();
    if (!world || position.level < 0 || position.level >= world->getLevelCount())
        return false;
    // A negative number means there is no secret level to take. giveLoot does not look at the
    // result, so the chest opens either way.
    const int secretLevel = server->passages.takeNextSecretLevel();
    if (secretLevel < 0)
        return false;
    const Position inside = world->getRandomOpenPosition(secretLevel);
    if (server->passages.createGatePair(position, inside, GateKind::SecretPassage) == 0)
        return false;
    // The hidden level is one step harder than the chest's own: difficulty 7 here gives 8 there.
    world->setLevelDifficulty(secretLevel, world->getLevelDifficulty(position.level) + 1);
    playSound(secretFoundSound, lockSoundRadius, 0);
    return true;
}

bool Chest::dropLoot(Entity* opener)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    const int money = opener ? opener->getStat(CharacterStat::ExtraMoney) : 0;
    const int count = opener ? opener->getStat(CharacterStat::ItemsChance) : 0;
    const int magic = opener ? opener->getStat(CharacterStat::MagicChance) : 0;
    if (!restricted) {
        dropChestItems(money, count, magic, isDead() ? chestItemBreakChance : 0.0f);
        return true;
    }
    // A restricted chest can refuse: when a trap rules loot out or the draw against itemChance
    // fails, giveLoot leaves it closed.
    if ((noLootIfTrap && trap) || !(itemChance > 0.0f) || !passes(itemChance))
        return false;
    if (!spawn)
        return true;
    const int n = spawn->rollItemCount(minItems, maxItems, count);
    // Added in 64 bits, so two large bonuses cannot overflow before bounded cuts the sum back.
    const int moneyBonus = spawnLevels::bounded(int64_t(money) + extraMoney);
    const int magicBonus = spawnLevels::bounded(int64_t(magic) + increasedMagicChance);
    for (int i = 0; i < n; ++i) {
        // The first flag set wins, in this order; a restricted chest with none of the first three
        // gives food.
        if (goldOnly)
            spawn->dropMoney(level, moneyBonus, position);
        else if (weaponOnly)
            spawn->dropWeaponItem(level, magicBonus, position);
        else if (armorOnly)
            spawn->dropArmorItem(level, magicBonus, position);
        else
            spawn->dropFoodItem(level, position);
    }
    return true;
}

void Chest::dropChestItems(int moneyBonus, int countBonus, int rarityBonus, float breakChance)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    if (!spawn)
        return;
    const ChestContents contents{
        this, position, level, getItemChance(), minItems, maxItems, increasedMagicChance, atLeastOneOrAboveRarity};
    spawn->dropChestItems(contents, moneyBonus, countBonus, rarityBonus, breakChance);
}

void Chest::notifyOpened(Entity* opener)
{
    if (!notifyWhenOpened)
        return;
    ServerContext* server = ServerContext::running();
    // A secret chest is counted for its level and is not reported to the quests.
    if (secretChest) {
        server->passages.markSecretChestFound(position.level);
        return;
    }
    // Treasure maps and evidence hear of their chest.
    server->quests.chestOpened(opener, this);
}

// ---------------------------------------------------------------- attacks

void Chest::handleBeingAttacked(Entity* attacker)
{
    ServerContext* server = ServerContext::running();
    // Noise is made by each attack, also by those that do not break the chest.
    if (damageNoiseRange > 0.0f)
        server->spatial.makeNoise(this, attacker, damageNoiseRange);
    // A chest without maximum health cannot be broken, and a broken one does not break twice.
    if (!(maxHealth > 0 && health <= 0) || broken)
        return;
    if (trap)
        trap->tryTrigger(0.0f, attacker);
    giveLoot(attacker);
    if (!playAnimation("break", AnimationPriority::Dying, AnimationPlayMode::PlayOnce, false, false) && fadeTime > 0.0f)
        fadeAndRemove(fadeTime);
    broken = true;
    if (!name.empty())
        server->messages.broadcastMessage(LocSystem::buildKey("NamedChestDestroyed", "%s", name.c_str()), 3, true);
}

// ---------------------------------------------------------------- items lying around

bool Chest::collectItem(Item* item, const Position& itemPosition)
{
    if (collectDist <= 0.0f || !item)
        return false;
    const DatabaseEntry* entry = item->getEntry();
    // Entries of other types are left to the caller, as are items too far away or too many.
    const DatabaseEntryType type = entry ? entry->getType() : DatabaseEntryType::None;
    if (type != DatabaseEntryType::Item && type != DatabaseEntryType::QuestItem)
        return false;
    if (itemPosition.getDistanceTo(position) > collectDist)
        return false;
    return addItem(item);
}

void Chest::collectGroundItems()
{
    ServerContext* server = ServerContext::running();
    if (collectDist <= 0.0f)
        return;
    Array<Entity*> around;
    server->spatial.getEntitiesInRadius(position, collectDist, false, around);
    for (Entity* e : around) {
        // Tested before each item, so the direct push_back below keeps to maxHeldItems.
        if (isFull())
            return;
        auto* ground = ItemGround::cast(e);
        if (!ground)
            continue;
        auto* item = dynamic_cast<Item*>(ground->getItem());
        if (!item)
            continue;
        // The item is taken out of its ground entity before that entity is removed, since the
        // chest owns it from here on.
        ground->takeItem();
        items.push_back(item);
        server->removeEntity(ground, true);
    }
}
