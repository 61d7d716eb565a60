// What a solved quest gives (money, score, standing, items, chests, town
// rewards, experience) and the follow-up machinery that solving, failing and
// completing share: the next quest, the chance-driven follow-ups, the NPCs'
// dialog topics, the solved bits and the solve announcement.

#include <algorithm>
#include <cmath>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Player.h"
#include "entities/Vendor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Picks which solved bit applies. Without a world, difficulty 0 is used.
int worldDifficulty()
{
    const World* world = World::instance();
    return world ? world->getDifficulty() : 0;
}

}  // namespace

// The solver is the one who gets the score, items and experience directly, while the calls on
// context->kills spread money, reputation and shares among the players. Anything but a player, or
// a quest without a definition, gives nothing.
void Quest::giveRewards(Entity* entity)
{
    Player* player = Player::cast(entity);
    if (!player || !definition)
        return;
    ServerContext* context = ServerContext::running();
    const GameRules* rules = GameRules::instance();
    const QuestDefinition& def = *definition;
    if (moneyReward != 0)
        context->kills.giveMoneyToPlayers(moneyReward);
    // The solver gets the full score, and shareScore is then told the same amount, not what is
    // left of it.
    if (const int score = getScore(); score > 0) {
        player->stats.changeStat(int(CharacterStat::Score), score);
        context->kills.shareScore(player, score);
    }
    context->kills.changePlayersReputation(def.ReputationChangeSuccess, level, player);
    // At most one of these three kinds of reward is given, in this order. A quest with both
    // SellItem and ChestReward yields no chest, even when no vendor is selected.
    if (def.SellItem) {
        // The item goes on sale with the vendor the player has selected at this moment, so the
        // selection must still stand when the rewards are given.
        if (Vendor* vendor = Vendor::cast(player->getSelectedEntity()); vendor && secondEntry) {
            vendor->addQuestItem(secondEntry);
        }
    } else if (def.ArmorReward || def.WeaponReward) {
        giveItemReward(player, def.ClassSkewChance);
    } else if (def.ChestReward) {
        if (Chest* chest = Chest::create(def.ChestReward, player->position, level, true)) {
            chest->facing = 5;
            context->messages.broadcastMessage("$$QuestChestReward$$", 2, true);
            if (!def.EffectModelName.empty())
                context->spawnTemporaryEntity(def.EffectModelName, chest->position, 30.0f);
        }
    }
    if (def.ItemReward) {
        const int bit = getSolvedBit(worldDifficulty());
        SpawnSystem* spawner = SpawnSystem::instance();
        // A quest with solved bits gives this item only while the player's bit for the current
        // difficulty is clear. setSolvedBits raises that same bit, so it has to run after the
        // rewards or the item would be withheld. Without a solved bit the item is given each time.
        if ((!hasSolvedBit() || bit < 0 || !player->getPlayerFlag(bit)) && spawner) {
            if (Item* item = spawner->generateItem(level, false, 0, 0, -1, -1, -1.0f, -1, def.ItemReward,
                                                   ItemRarity::Normal)) {
                // Once the item lies on the ground it is no longer ours; if it cannot be placed it
                // must be deleted here.
                if (ItemGround::create(player->position, item, false, false, true, false))
                    context->messages.sendMessage(player, "$$QuestItemReward$$", 2, true);
                else
                    delete item;
            }
        }
    }
    if (getType() == QuestType::MonsterQuest)
        if (Actor* actor = getMainActor())
            if (FactionSystem* factions = FactionSystem::instance()) {
                // The level is read before and after the change, so the truce is announced only
                // when it is crossed: from 1 to 2 there is a message, from 2 to 3 there is none.
                const int before = factions->getReputationLevel(actor, player);
                factions->changeFactionReputation(player->getFactionId(), actor->getFactionId(), def.ReputationChange);
                if (before < 2 && factions->getReputationLevel(actor, player) > 1)
                    context->messages.broadcastMessage(
                        LocSystem::buildKey("QuestMonsterQuestTruce", "%s",
                                            factions->getFactionDisplayName(actor->getFactionId()).c_str()),
                        2, true);
            }
    if (def.NpcReward != NpcType::None) {
        // A negative slot means the town has no room for such an NPC, and the reward is then left
        // out without a message.
        const int slot = context->town.findVacantSlot(def.NpcReward);
        if (Actor* npc = slot >= 0 ? context->questHost.createTownNpc(slot, nullptr) : nullptr) {
            const World* world = World::instance();
            context->messages.broadcastMessage(LocSystem::buildKey("QuestNewNpcAnnouncement", "%s %s",
                                                                   context->messages.displayName(npc).c_str(),
                                                                   world ? world->getLevelName(0).c_str() : ""),
                                               2, true);
        }
    }
    if (!def.TownDefenseReward.empty())
        placeTownDefense(player);
    // A chance of 0.25 gives a statue for about one solved quest in four. The announcement follows
    // only if the statue could really be placed.
    if (def.TownRewardChance > 0.0f && Random::getFloat(1.0f, 0) < def.TownRewardChance) {
        if (Chest::createStatue(player, player->position, true))
            context->messages.broadcastMessage(LocSystem::buildKey("StatueInXHonor", "%s", player->name.c_str()), 3,
                                               true);
    }
    // Every player in the game gets the stone, not just the one who solved the quest.
    if (def.TeleportStoneReward)
        for (int slot = 0; slot < context->players.slotCount(); ++slot)
            if (Player* each = Player::cast(context->players.get(slot))) {
                each->setPlayerFlag(PlayerFlag::TeleportStone, true);
                // The world's record of the player keeps the stone for its next join.
                context->questHost.markUniquePlayer(each);
            }
    if (def.OutfitTown > 0) {
        // Basic armour for the town's people, no better than the quest's level.
        int itemLevel = 0;
        // The highest level among the players counts, and the quest's level then caps it. With
        // players of level 12 and 30, a quest of level 20 gives 20 and one of level 40 gives 30.
        for (int slot = 0; slot < context->players.slotCount(); ++slot)
            if (const Player* each = Player::cast(context->players.get(slot)))
                itemLevel = std::max(itemLevel, each->getStat(CharacterStat::Level));
        itemLevel = std::min(itemLevel, level);
        SpawnSystem* spawner = SpawnSystem::instance();
        Database* database = Database::instance();
        for (int i = 0; i < def.OutfitTown && spawner && database; ++i) {
            const ItemRarity rarity = spawner->rollItemRarity(0, ItemRarity::Common, ItemRarity::VeryRare);
            DatabaseEntry* base = database->getEntry(Lottery::randomNpcArmorName());
            // An armour name without an entry, or an item that cannot be made, is passed over and
            // the loop goes on.
            if (Item* item = base ? spawner->createItemOfBaseType(itemLevel, base, rarity) : nullptr)
                context->lottery.donateItem(item, true);
        }
        context->messages.broadcastMessage(LocSystem::buildKey("TownOutfitted", "%d", def.OutfitTown), 3, true);
    }

    // The reward is divided by the percent for level 1 against level 1: 100 points at a percent of
    // 0.5 become 200. A percent of 0 would divide by zero, so the reward then stays as it is. The
    // player, the sharing and the pets all use this same value.
    const float percent = rules->getLevelDifferencePercent(1, 1);
    const float xp = percent > 0.0f ? float(xpReward) / percent : float(xpReward);
    player->addXp(level, 2, xp);
    context->kills.shareExperience(player, level, 2, xp);
    // The player's pets gain the same, and their gain floats above them.
    if (Sentient* master = Sentient::cast(player)) {
        Array<Sentient*> followers;
        master->collectFollowers(followers);
        for (Sentient* pet : followers) {
            // Followers include others besides pets, and those gain nothing here.
            if (!pet || !pet->isPet())
                continue;
            const int gain = pet->addXp(level, 2, xp);
            // A pet that gains nothing shows no number.
            if (gain > 0)
                context->messages.sendToPlayersInRange(formatString("dmg %d +%s$$xp$$", pet->entityNumber,
                                                                    LocSystem::formatNumber(gain).c_str()),
                                                       pet->position, rules->OnScreenDistance, nullptr);
        }
    }
    // The person the player has selected remembers an optional quest: a reputation change of 5
    // with a multiplier of 2 makes it 10 happier. Debt quests are left out.
    if (def.Optional && getType() != QuestType::Debt)
        if (Actor* npc = Actor::cast(player->getSelectedEntity()); npc && npc->isNpc()) {
            npc->changeHappiness(float(def.ReputationChangeSuccess) * rules->ReputationToHappinessMult);
            npc->changeMoney(moneyReward);
        }
    if (getType() == QuestType::Evidence && def.Crime)
        context->town.reportCrime(def.Crime, Actor::cast(secondActor.get()), getMainActor());
}

// Puts the defender on the outer side of the player, as seen from the town's centre. The
// definition is used without a test, so the caller must have checked it, as giveRewards does.
void Quest::placeTownDefense(Player* player)
{
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    const QuestDefinition& def = *definition;
    Vector2 away(player->position.x, player->position.y);
    // Without a world the origin stands in for the town's centre.
    if (world) {
        away.x -= world->townCenterPosition.x;
        away.y -= world->townCenterPosition.y;
    }
    const float length = std::sqrt(away.x * away.x + away.y * away.y);
    const float distance = Random::getFloatRange(100.0f, 200.0f, 0);
    Position place = player->position;
    // A player 30 and 40 units off the centre has a length of 50, and a distance of 150 moves the
    // place by 90 and 120 further out. Exactly on the centre there is no direction and the
    // division would be by zero, so the place stays at the player.
    if (length > 0.0f) {
        place.x += away.x / length * distance;
        place.y += away.y / length * distance;
    }
    SpawnSystem* spawner = SpawnSystem::instance();
    if (!spawner)
        return;
    // The reward's name is tried as a monster type first and as an object second.
    if (MonsterType* foeType = GameRules::instance()->findMonsterType(def.TownDefenseReward)) {
        if (Entity* defender = SpawnedMonster::actorOf(
                spawner->spawnMonster(place, foeType, level, MonsterRarity::Normal, MonsterRarity::Boss)))
            context->messages.broadcastMessage(LocSystem::buildKey("DefenseAddedToTown", "%s",
                                                                   context->messages.displayName(defender).c_str()),
                                               3, true);
        // Leaves even when the spawn failed: a name that belongs to a monster type is never tried
        // as an object.
        return;
    }
    if (Entity* object = spawner->spawnObject(def.TownDefenseReward, place, true)) {
        const DatabaseEntry* entry = object->getEntry();
        context->messages.broadcastMessage(LocSystem::buildKey("DefenseAddedToTown", "%s",
                                                               entry ? entry->getString(String("Name")).c_str() : ""),
                                           3, true);
    }
}

// True only when the item has reached the player's inventory or the ground at the player's feet.
// On every other way out the item is deleted or was never made.
bool Quest::giveItemReward(Player* player, float classSkewChance)
{
    ServerContext* context = ServerContext::running();
    const bool secret = definition && definition->ItemRewardSecret;
    Item* item = createRewardItem(player, classSkewChance);
    // The shared way out for failure. A quest whose item reward is secret keeps silent, since the
    // message would give away that there was one.
    auto none = [&]() {
        if (!secret && player)
            context->messages.sendMessage(player, "$$QuestItemRewardNone$$", 2, true);
        return false;
    };
    if (!item)
        return none();
    // Identified before the message is built from its display name.
    item->identified = true;
    const char* key = "QuestSpecificItemReward";
    // With a single player in the game the item goes straight into the inventory, and 0 is taken
    // as success. With more players, or when that fails, it is laid on the ground instead.
    if (player && context->players.count() == 1 && player->addItemToInventory(item, 2, false) == 0) {
        key = "QuestSpecificItemRewardDirect";
    } else if (!player || !ItemGround::create(player->position, item, false, false, true, false)) {
        // Neither the inventory nor the ground took the item, so it still belongs to this method.
        delete item;
        return none();
    }
    // The player cannot be null here, because the branch above has already returned in that case.
    context->messages.sendMessage(player, LocSystem::buildKey(key, "%s", item->getDisplayName(true).c_str()), 2, true);
    return true;
}

// Rolls items until one fits, deleting each reject. The caller owns the result and must place or
// delete it; null means that no try succeeded.
Item* Quest::createRewardItem(Player* player, float classSkewChance)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    if (!definition || !spawner)
        return nullptr;
    const QuestDefinition& def = *definition;
    // The first pass favours the player's class and the second does not. With 10 tries allowed, at
    // most 20 items are rolled.
    for (int pass = 0; pass < 2; ++pass) {
        for (int attempt = 0; attempt < def.MaxItemGenerationTries; ++attempt) {
            Item* item = spawner->generateItem(level, false, 0, def.MagicChance, def.MinSpread, def.MaxSpread,
                                               def.AboveLevelChance, def.AboveLevelSpread, nullptr, def.MinItemRarity);
            if (!item)
                continue;
            // A shield counts as armour. The kind is a firm demand in both passes, unlike the
            // class.
            if ((def.ArmorReward && !item->isArmor() && !item->isShield()) || (def.WeaponReward && !item->isWeapon())) {
                delete item;
                continue;
            }
            // The skew is the chance that an unsuitable item is thrown away: at 0.75 about three
            // of four are rejected and the fourth is given all the same. Suitable items are taken
            // at once.
            if (!player || player->isSuitableArmor(item) || classSkewChance <= 0.0f ||
                !(Random::getFloat(1.0f, 0) < classSkewChance))
                return item;
            delete item;
        }
        // No item suited the player's class: any item of the right kind will do.
        if (!player || classSkewChance <= 0.0f)
            break;
        // With the skew at zero, the second pass returns the first item of the right kind.
        classSkewChance = 0.0f;
    }
    return nullptr;
}

Quest* Quest::startNextQuest()
{
    ServerContext* context = ServerContext::running();
    Database* database = Database::instance();
    // No next quest named, an unknown name or a refused creation all come back as null, so the
    // caller need not tell them apart.
    if (!definition || definition->NextQuest.empty() || !database)
        return nullptr;
    DatabaseEntry* entry = database->getEntry(definition->NextQuest);
    return entry ? context->questBoard.createQuest(entry, nullptr, -1, false, false) : nullptr;
}

void Quest::startFollowUpQuests(const Array<String>& names, const Array<float>& chances, bool onlyOne)
{
    // Names and chances belong together by index, so lists of different length cannot be paired
    // and start nothing.
    if (names.count() != chances.count() || names.empty())
        return;
    Array<int> order;
    // Draws all indexes in random order. With onlyOne a fixed order would favour the names at the
    // front of the list.
    Random::pickDistinct(names.count(), names.count(), order, 0);
    Database* database = Database::instance();
    ServerContext* context = ServerContext::running();
    for (const int i : order) {
        DatabaseEntry* entry = database ? database->getEntry(names[size_t(i)]) : nullptr;
        const float chance = chances[size_t(i)];
        // Each name has a roll of its own, so none may come up: two names at 0.5 start nothing
        // about one time in four.
        if (!entry || !(chance > 0.0f) || !(Random::getFloat(1.0f, 0) < chance))
            continue;
        // Only a quest that was really created ends the search; after a refusal the next name
        // still gets its chance.
        if (context->questBoard.createQuest(entry, this, -1, false, false) && onlyOne)
            return;
    }
}

void Quest::queueNpcDialog(const String& dialogKey)
{
    if (dialogKey.empty())
        return;
    Actor* actor = getMainActor();
    // The dialog text receives these four values in this order: NPC name, level, monster name,
    // main actor's name. The last is empty when the quest has no main actor.
    const String argument = formatString("%s %s %s %s", getNpcNameText(0).c_str(), getLevelText(false, false).c_str(),
                                         getMonsterName(true, true, 0, false, 1).c_str(),
                                         actor ? actor->getName().c_str() : "");
    queueNews(dialogKey.c_str(), argument);
}

// Marks the quest as solved at the world's current difficulty only. giveRewards tests the same bit
// before giving its one-time item.
void Quest::setSolvedBits(Entity* entity)
{
    const int bit = getSolvedBit(worldDifficulty());
    if (!hasSolvedBit() || bit < 0)
        return;
    ServerContext* context = ServerContext::running();
    // With shared bits every player present is marked, and the entity passed in does not matter;
    // otherwise only that player is.
    if (GameRules::instance()->ShouldShareQuestBits) {
        for (int slot = 0; slot < context->players.slotCount(); ++slot)
            if (Player* player = Player::cast(context->players.get(slot)))
                player->setPlayerFlag(bit, true);
    } else if (Player* player = Player::cast(entity)) {
        player->setPlayerFlag(bit, true);
    }
}

void Quest::announceSolved()
{
    if (!definition)
        return;
    ServerContext* context = ServerContext::running();
    // Each player hears the sound from its own position, so distance does not weaken it for
    // anyone.
    if (!definition->SolveSound.empty())
        for (int slot = 0; slot < context->players.slotCount(); ++slot)
            if (Entity* player = context->players.get(slot))
                context->messages.playSound(definition->SolveSound, player->entityNumber, player->position, 0.0f, 100,
                                            player);
    // The text is a key, wrapped in $$ like the other message keys here: SolveText "Done" is sent
    // as "$$Done$$".
    if (!definition->SolveText.empty())
        context->messages.broadcastMessage(String("$$") + definition->SolveText + "$$", 2, true);
}
