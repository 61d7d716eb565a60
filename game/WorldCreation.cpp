// A new world for an adventure, or a saved one, brought to the state in which
// the tick can run it: the layout, the world modifiers of the chosen options,
// the gates, the stashes, the town people and the announcement; and the
// restart that builds a fresh world around the players already in the game.

#include <algorithm>
#include <cmath>

#include "covenants/CovenantMind.h"
#include "covenants/FactionSystem.h"
#include "covenants/PlayerCovenant.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/Stash.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "game/PersistentPlayerList.h"
#include "game/ServerContext.h"
#include "game/WorldCreation.h"
#include "platform/PlatformSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/WorldModifier.h"

namespace {

// Both a missing variable system and a variable that is not set give the fallback. A value that is
// set comes back unchecked, so the callers have to cope with numbers outside their range, as the
// default cases of the name functions below do.
int userInt(const char* name, int fallback)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return fallback;
    UserVar* var = vars->find(name, String(), false);
    return var ? var->getInt() : fallback;
}

bool userBool(const char* name)
{
    return userInt(name, 0) != 0;
}

// Exactly (0, 0) counts as a place the layout never set; the level is not looked at. A place at
// (0, 5) still counts as set, since one coordinate other than zero is enough.
bool hasCoordinate(const Position& place)
{
    return place.x != 0.0f || place.y != 0.0f;
}

}

// ---------------------------------------------------------------- options

String WorldCreation::getWorldSizeName(int worldSize)
{
    // An unknown size gives an empty name, which createWorld hands on to the layout's generate as
    // it stands.
    switch (worldSize) {
    case 0:
        return "Standard";
    case 1:
        return "Small";
    case 2:
        return "Large";
    default:
        return String();
    }
}

// The steps run from 0, very slow, to 4, very fast. The middle step 2 has no case of its own and
// shares the default with every number out of range, so a bad setting gives the normal pace.
String WorldCreation::getPaceModifierName(int worldPace)
{
    switch (worldPace) {
    case 0:
        return "WorldModifierVerySlowPace";
    case 1:
        return "WorldModifierSlowPace";
    case 3:
        return "WorldModifierFastPace";
    case 4:
        return "WorldModifierVeryFastPace";
    default:
        return "WorldModifierNormalPace";
    }
}

// Only three steps here: 0 is slow, 2 is fast, and 1 or anything else is normal.
String WorldCreation::getNpcPaceModifierName(int worldNpcPace)
{
    switch (worldNpcPace) {
    case 0:
        return "WorldModifierSlowNpcPace";
    case 2:
        return "WorldModifierFastNpcPace";
    default:
        return "WorldModifierNormalNpcPace";
    }
}

// Keeps the level within 1 to 100 at both ends: 0 becomes 1, and 250 becomes 100.
int WorldCreation::clampMonsterStartingLevel(int level)
{
    return std::clamp(level, 1, 100);
}

int WorldCreation::chooseAiCovenantCount(int requested) const
{
    GameRules* rules = GameRules::instance();
    int low = rules->MinAiCovenants;
    // A maximum set below the minimum is raised to it, so the range is never upside down. With a
    // minimum of 3 and a maximum of 1, only a request for 3 is taken as it is.
    int high = std::max(rules->MaxAiCovenants, low);
    if (requested >= low && requested <= high)
        return requested;
    // A request outside the rules' range is not clamped to the nearest end but replaced by a
    // random count.
    return Random::getIntRange(low, high, 0);
}

// ---------------------------------------------------------------- world modifiers

WorldModifier* WorldCreation::addWorldModifier(const String& name)
{
    WorldModifier* modifier = WorldModifier::createFromName(name);
    if (!modifier) {
        logPrint("Unknown world modifier %s\n", name.c_str());
        return nullptr;
    }
    // The modifier and its numbers are added together, so that both lists keep the same order;
    // removeWorldModifier relies on this when it drops the numbers by index. Nothing is applied
    // here: createWorld calls applyWorldModifiers once its whole list is complete.
    worldModifiers.push_back(modifier);
    context.tuning.addWorldModifierNumbers(modifier->getNumbers());
    return modifier;
}

void WorldCreation::applyWorldModifiers()
{
    for (WorldModifier* modifier : worldModifiers)
        modifier->apply();
}

// Deletes the modifiers without calling remove() on each, unlike removeWorldModifier. The quest
// and event extras of the schedule are therefore emptied here by hand, the entries, weights and
// totals together, because a total left over would no longer match its weights.
void WorldCreation::clearWorldModifiers()
{
    for (WorldModifier* modifier : worldModifiers)
        delete modifier;
    worldModifiers.clear();
    context.tuning.clearWorldModifierNumbers();
    context.questBoard.schedule.questExtraEntries.clear();
    context.questBoard.schedule.questExtraWeights.clear();
    context.questBoard.schedule.questExtraTotal = 0.0f;
    context.questBoard.schedule.eventExtraEntries.clear();
    context.questBoard.schedule.eventExtraWeights.clear();
    context.questBoard.schedule.eventExtraTotal = 0.0f;
}

// Takes away the first modifier of that name only; a second one of the same name stays. A name
// that is not in the list changes nothing.
void WorldCreation::removeWorldModifier(const String& name)
{
    for (int i = 0; i < worldModifiers.count(); ++i) {
        WorldModifier* modifier = worldModifiers[size_t(i)];
        if (modifier->getEntryName() != name)
            continue;
        // The effects are undone while the object still exists, and only then is it deleted.
        modifier->remove();
        delete modifier;
        worldModifiers.erase(worldModifiers.begin() + i);
        // The index i is the modifier's old place in the list, which is also the place of its
        // numbers in the tuning. The return that follows keeps the loop from going on over the
        // shortened list.
        context.tuning.removeWorldModifierNumbers(i);
        return;
    }
}

// One modifier that disallows the type is enough. createTownNpcs asks this for each slot, so the
// modifiers must be chosen before the town is filled.
bool WorldCreation::modifiersListNpcType(NpcType type) const
{
    for (const WorldModifier* modifier : worldModifiers)
        if (modifier->disallowsNpcType(type))
            return true;
    return false;
}

// Each user variable that is true and starts with the prefix adds the modifier named by the rest:
// WorldModifier_WorldModifierFastPace adds WorldModifierFastPace. A variable named by the bare
// prefix is passed over, as it would leave an empty name.
void WorldCreation::addUserWorldModifiers()
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return;
    Array<UserVar*> found;
    vars->collectByPrefix("WorldModifier_", found);
    const size_t prefix = String("WorldModifier_").size();
    for (UserVar* var : found)
        if (var && var->getBool() && var->getName().size() > prefix)
            addWorldModifier(String(var->getName().substr(prefix)));
}

// ---------------------------------------------------------------- the adventure

void WorldCreation::startAdventure(bool load, int covenantStartingLevel, int covenantDifficultyLevel,
                                   int worldDifficulty, int numCovenants, const String& adventureName,
                                   const String& worldFileName, int monsterStartingLevel)
{
    owner.townLevel = 0;
    // Enhancements left by an earlier world's modifiers go before either path can bring in new
    // ones.
    if (SpawnSystem* spawn = SpawnSystem::instance())
        spawn->clearWorldModifierEnhancements();
    if (load) {
        // A missing or refused file leaves the Game empty; the reader has said why.
        owner.worldFile.loadWorldAndPlayers(worldFileName);
    } else {
        createWorld(covenantStartingLevel, covenantDifficultyLevel, worldDifficulty, numCovenants, adventureName,
                    monsterStartingLevel);
        // The town people come after createWorld, since choosing and placing them uses the layout,
        // the tuning numbers and the modifiers' banned types. The marriages come after that,
        // because they look for people already standing in the same block.
        createTownNpcs();
        marryHouseMates();
        if (PersistentPlayerList* fallen = PersistentPlayerList::instance())
            fallen->load();
    }
    owner.setWorldCreated(true);
    // A loaded world is announced only when its adventure was named.
    Database* database = Database::instance();
    // restartWithPlayers passes an empty name, so the entry stays null and a restart announces
    // nothing.
    DatabaseEntry* adventure = database && !adventureName.empty() ? database->getEntry(adventureName) : nullptr;
    if (adventure)
        context.messages.broadcastMessage(
            LocSystem::buildKey("AdventureStarted", "%s", adventure->getString("Name").c_str()), 7, true);
}

void WorldCreation::createWorld(int covenantStartingLevel, int covenantDifficultyLevel, int worldDifficulty,
                                int numCovenants, const String& adventureName, int monsterStartingLevel)
{
    // A world that already stands is left alone, so a caller that wants a new one must reset the
    // Game first, as restartWithPlayers does.
    if (owner.isWorldCreated())
        return;
    GameRules* rules = GameRules::instance();
    const int startingLevel = clampMonsterStartingLevel(monsterStartingLevel);
    int levelStart = 0;
    if (worldDifficulty >= 0 && worldDifficulty < worldDifficultyLevelCount)
        levelStart = rules->getDifficultyMonsterLevelStart(WorldDifficultyLevel(worldDifficulty));
    // The offset is what the wanted starting level adds to the level at which the difficulty
    // begins. A start of 20 on a difficulty that begins at 15 gives 5; a start of 10 gives 0,
    // never a negative offset. A difficulty out of range counts as beginning at 0, so the whole
    // starting level becomes the offset.
    const int levelOffset = std::max(0, startingLevel - levelStart);

    World* layout = World::instance();
    if (layout) {
        layout->clearSeed();
        layout->setSizeEntryId(-1);
        // A failed build is only logged; the steps after it still run.
        if (!layout->generate(adventureName, worldDifficulty, levelOffset, getWorldSizeName(userInt("WorldSize", 0)),
                              World::getAvailableContentMask()))
            logError("The world could not be built for the adventure %s\n", adventureName.c_str());
        layout->setSecretLevelSeed(int(Random::getUInt(0)));
        layout->addPermanentViewer(0);
    }
    // The records are sized only now, because the level count is known once the layout has been
    // generated.
    owner.sizeLevelRecords(context.world().getLevelCount());

    // The chosen modifiers go straight into the list without passing through addWorldModifier, so
    // their numbers are entered by hand below. The tuning is cleared first, so that the numbers
    // start at index 0 as the list does.
    WorldModifier::chooseModifiers(worldModifiers, startingLevel);
    context.tuning.clearWorldModifierNumbers();
    for (WorldModifier* modifier : worldModifiers)
        context.tuning.addWorldModifierNumbers(modifier->getNumbers());
    // The fallbacks 2 and 1 are the normal steps of the two pace functions, so a world without
    // these settings runs at normal pace.
    addWorldModifier(getPaceModifierName(userInt("WorldPace", 2)));
    addWorldModifier(getNpcPaceModifierName(userInt("WorldNpcPace", 1)));
    if (userBool("WorldDangerousMonsters"))
        addWorldModifier("WorldModifierDangerousMonsters");
    addUserWorldModifiers();
    // Applied once, after the chosen, pace, danger and user modifiers are all in the list; a
    // modifier added below this line would have its numbers counted but its effects not applied.
    applyWorldModifiers();

    numAiCovenants = chooseAiCovenantCount(numCovenants);
    if (rules->UsingCovenants)
        createComputerCovenants(numAiCovenants, covenantStartingLevel, covenantDifficultyLevel, worldDifficulty);

    placeGates();
    placeStashes();

    context.questBoard.schedule.initialQuestsPending = true;
    owner.covenantDifficulty = covenantDifficultyLevel;
    owner.day = Random::getIntRange(0, 359, 0);
    owner.setWorldCreated(true);
}

void WorldCreation::restartWithPlayers(int covenantStartingLevel, int covenantDifficultyLevel, int worldDifficulty,
                                       int numCovenants, int monsterStartingLevel)
{
    // The players have to be out before the reset and come back only after the new world stands,
    // since readdPlayers uses its layout, its town level and its town people.
    Array<Entity*> kept = takePlayersOut();
    owner.reset();
    startAdventure(false, covenantStartingLevel, covenantDifficultyLevel, worldDifficulty, numCovenants, String(),
                   String(), monsterStartingLevel);
    readdPlayers(kept);
}

Array<Entity*> WorldCreation::takePlayersOut()
{
    // The players leave the table so that a reset does not delete them, and
    // their covenants leave the list with their recruits' records.
    Array<Entity*> kept;
    // This list runs parallel to the returned one: each kept player adds one entry to both, null
    // when there is no covenant, so readdPlayers can pair them by index.
    keptPlayerCovenants.clear();
    for (int slot = 0; slot < context.players.slotCount(); ++slot) {
        Entity* player = context.players.get(slot);
        if (!player)
            continue;
        Player* character = Player::cast(player);
        PlayerCovenant* own = character ? character->getPlayerCovenant() : nullptr;
        if (own) {
            // The recruits are recorded while the covenant is still in the registry, before it is
            // released.
            own->storeRecruits();
            context.covenants.release(own);
        }
        kept.push_back(player);
        keptPlayerCovenants.push_back(own);
        context.releaseEntitySlot(player);
    }
    return kept;
}

void WorldCreation::readdPlayers(const Array<Entity*>& kept)
{
    World* layout = World::instance();
    Array<Covenant*> ownCovenants;
    // The swap empties the member, so no covenant pointer stays behind in it after this call; one
    // of them may be deleted below.
    ownCovenants.swap(keptPlayerCovenants);
    for (int i = 0; i < kept.count(); ++i) {
        Entity* player = kept[size_t(i)];
        auto* own = i < ownCovenants.count() ? static_cast<PlayerCovenant*>(ownCovenants[size_t(i)]) : nullptr;
        // Back in the list at once: a client's record may still name it, so
        // even a dropped player's covenant is only marked destroyed.
        if (own) {
            context.covenants.add(own);
            // Reading the covenant back by its index shows whether the registry took it. If not,
            // nothing else owns it, so it is deleted and the player goes on without one.
            if (context.covenants.get(own->index) != own) {
                logError("No room for the covenant of a player in the new world\n");
                delete own;
                own = nullptr;
            }
        }
        if (context.addEntity(player, false, true) == -1) {
            // One player that finds no room is dropped; the others play on.
            logError("Failed to readd players!\n");
            // The client is let go while the player still exists, since the call is given the
            // player itself.
            if (ServerOutbox* outbox = owner.getMessages().getOutbox())
                outbox->releasePlayerClient(player);
            if (own) {
                // The covenant outlives the dropped player, so its link to the player is cut
                // before the player is deleted. It is destroyed with no destroyer named.
                own->clearPlayer();
                own->destroy(nullptr, false, false);
            }
            delete player;
            continue;
        }
        Player* character = Player::cast(player);
        if (character && own)
            character->setCovenant(own);
        if (character)
            character->moveToNextWorld();
        if (own)
            own->rebuildTown();
        // The town people were made while the players were out of the table, so their levels are
        // brought up here, once for each player who returns.
        levelTownNpcsTo(player->getStat(CharacterStat::Level));
        if (layout)
            layout->addViewer(player->entityNumber, owner.getTownLevel());
    }
}

// ---------------------------------------------------------------- gates and stashes

void WorldCreation::placeGates()
{
    World* layout = World::instance();
    GameRules* rules = GameRules::instance();
    if (!layout)
        return;
    auto stand = [](const String& entry, int kind, const Position& place) -> Entity* {
        return Gate::create(entry, place, kind);
    };
    for (int id = 0; id < layout->getLevelCount(); ++id) {
        Level* level = layout->getLevel(id);
        if (!level)
            continue;
        if (level->hasGate)
            stand("ObjectGate", 0, layout->getGatePosition(id));
        if (!rules->SpawnConnectingGates)
            continue;
        for (const LevelPointConnector& connector : level->pointConnectors) {
            Level* other = layout->getLevel(connector.targetLevel);
            // A link between two levels is listed at both ends but built only from the lower one:
            // levels 2 and 5 get their pair when id is 2, and the connector met at id 5 is skipped
            // because its target is lower. The index test guards the lookup in the other level's
            // connectors.
            if (!other || connector.targetLevel < id || connector.targetConnector < 0 ||
                connector.targetConnector >= other->pointConnectors.count())
                continue;
            context.passages.createGatePair(connector.position,
                                            other->pointConnectors[size_t(connector.targetConnector)].position, 2);
        }
    }
    for (int i = 0; i < layout->getNumTownGatePositions(); ++i)
        stand("ObjectTownGate", 4, layout->getTownGatePosition(i));
    // The main gate is set even when the layout gives no place for it; it is then null, which
    // replaces any gate remembered before.
    context.passages.setMainGate(
        hasCoordinate(layout->playerGatePosition) ? stand("ObjectGateMain", 0, layout->playerGatePosition) : nullptr);
}

void WorldCreation::placeStashes()
{
    World* layout = World::instance();
    if (!layout)
        return;
    auto stand = [](const String& entry, const Position& place) {
        if (hasCoordinate(place))
            Stash::create(entry, place);
    };
    stand("ObjectPlayerStash", layout->playerStashPosition);
    stand("ObjectSharedStash", layout->sharedStashPosition);
}

// ---------------------------------------------------------------- town people

void WorldCreation::createTownNpcs()
{
    const Array<String>& npcTypes = context.tuning.npcTypes;
    // Clearing before the resize empties every slot, so none keeps an NPC of the world before.
    // Slot numbers match the positions in npcTypes.
    owner.townNpcs.clear();
    owner.townNpcs.resize(size_t(npcTypes.count()));
    for (int slot = 0; slot < npcTypes.count(); ++slot) {
        // A slot with no chance listed counts as 0 and stays empty. Otherwise it is filled when
        // the draw falls below the chance: with 0.25, a draw of 0.1 goes on and a draw of 0.6
        // skips the slot.
        float chance = slot < context.tuning.npcChances.count() ? context.tuning.npcChances[size_t(slot)] : 0.0f;
        if (chance <= 0.0f || chance <= Random::getFloat(1.0f, 0))
            continue;
        if (!context.town.canFillSlot(slot))
            continue;
        if (modifiersListNpcType(npcTypeNames().nameToNum(context.tuning.npcTypes[size_t(slot)], true)))
            continue;
        createTownNpc(slot, nullptr);
    }
}

Actor* WorldCreation::createTownNpc(int slot, MonsterType* monsterType)
{
    const Array<String>& npcTypes = context.tuning.npcTypes;
    if (slot < 0 || slot >= npcTypes.count())
        return nullptr;
    // The list only grows here, and the NPCs already in it keep their slots.
    if (owner.townNpcs.count() < npcTypes.count())
        owner.townNpcs.resize(size_t(npcTypes.count()));
    Actor* npc = spawnTownNpc(npcTypeNames().nameToNum(npcTypes[size_t(slot)], true), slot, monsterType);
    // The result is stored even when it is null, so a failed attempt leaves the slot empty.
    owner.townNpcs[size_t(slot)] = npc;
    if (npc) {
        int highest = 0;
        context.players.levels(nullptr, nullptr, &highest, nullptr);
        npc->levelUpTo(highest);
        if (FactionSystem* factions = FactionSystem::instance())
            factions->reserveTownRelationships();
    }
    return npc;
}

Actor* WorldCreation::spawnTownNpc(NpcType type, int slot, MonsterType* monsterType)
{
    GameRules* rules = GameRules::instance();
    World* layout = World::instance();
    const int townLevel = owner.getTownLevel();
    const int townDifficulty = context.world().getLevelDifficulty(townLevel);
    // A type given by the caller skips the whole choice, and with it the tests of level,
    // reputation, difficulty and uniqueness.
    if (!monsterType) {
        int reputation = 0;
        // The best reputation among the players decides for all of them; with no players it stays
        // 0, and only types that ask for none qualify.
        for (int place = 0; place < context.players.slotCount(); ++place)
            if (Entity* player = context.players.get(place))
                reputation = std::max(reputation, player->getStat(CharacterStat::ReputationLevel));
        const int worldDifficulty = layout ? layout->getDifficulty() : 0;
        const auto eligible = [&](const MonsterType* candidate) {
            const MonsterArchetype* archetype = candidate->archetype;
            if (!archetype || !archetype->Npc || archetype->npcType != type)
                return false;
            if (candidate->MinLevel > townDifficulty || candidate->MinReputationLevel > reputation)
                return false;
            // A DifficultyLevel of -1 fits every world; any other value must match the world's
            // own.
            if (candidate->DifficultyLevel != -1 && candidate->DifficultyLevel != worldDifficulty)
                return false;
            // A unique type is ruled out while an entity of its entry is already in the world.
            return !(candidate->isUnique() && candidate->getEntry() &&
                     context.entities.findOfEntry(candidate->getEntry()));
        };
        // Two passes over the types instead of a list of the eligible: a full
        // entity table asks again every tick, and the list cost an allocation each time.
        float total = 0.0f;
        bool any = false;
        for (const MonsterType* candidate : rules->monsterTypes)
            if (eligible(candidate)) {
                any = true;
                total += candidate->getSpawnChance();
            }
        if (!any)
            return nullptr;
        // The draw is weighted by spawn chance. With chances 1 and 3 the total is 4; a draw of 2.5
        // passes over the first, whose sum is 1, and takes the second, whose sum is 4. The strict
        // comparison means that a type with chance 0 is not picked even on a draw of 0.
        float draw = Random::getFloat(total, 0);
        float sum = 0.0f;
        for (MonsterType* candidate : rules->monsterTypes) {
            if (!eligible(candidate))
                continue;
            sum += candidate->getSpawnChance();
            if (sum > draw) {
                monsterType = candidate;
                break;
            }
        }
        // Eligible types may still give no pick, for example when all their chances are 0.
        if (!monsterType)
            return nullptr;
    }
    // With every slot taken the NPC could not join: building one only to
    // throw it away costs a whole set-up, and a full table asks every tick.
    if (context.entities.isFull())
        return nullptr;
    // A vendor type makes a vendor.
    Actor* npc = Actor::create(monsterType, std::max(monsterType->MinLevel, 1), false);
    if (!npc)
        return nullptr;
    Position home = layout ? layout->getNpcPosition(slot) : Position(townLevel, Vector2());
    // The search starts from home, which also remains the place if the search leaves it untouched.
    Position place = home;
    context.spatial.findFreePosition(home, 4, place, npc, false, false, true, Entity::maskTeleport);
    npc->setPosition(place);
    npc->setGridPosition(place);
    if (layout && layout->faceNpcsTowardsTownCenter && hasCoordinate(layout->townCenterPosition))
        npc->turnTowards(layout->townCenterPosition, false);
    else if (layout)
        npc->setFacing(int(layout->getNpcDirection(slot)));
    npc->addStatusEffectByName("EnhancementTownNpc", npc, 1);
    // Health is filled after the enhancement, so that any change it makes to maxHealth is counted.
    npc->health = npc->maxHealth;
    float money = rules->getNpcStartingMoney(townDifficulty);
    npc->setStat(CharacterStat::Money,
                 int(std::floor(context.tuning.getModifiedNumber(ModifiedNumberType::NpcMoney, money))));
    // Until the table takes the NPC, this function alone owns it, so a refusal must delete it.
    if (context.addEntity(npc, false, true) == -1) {
        delete npc;
        return nullptr;
    }
    return npc;
}

void WorldCreation::levelTownNpcsTo(int level)
{
    for (const SafePtr<Entity>& slot : owner.townNpcs)
        if (Actor* npc = Actor::cast(slot.get()))
            npc->levelUpTo(level);
}

void WorldCreation::marryHouseMates()
{
    GameRules* rules = GameRules::instance();
    const float chance = rules->RoommateSpouseChance;
    // The diagonal of one block.
    const float blockWidth = float(rules->BlockTileWidth) * rules->TileSize;
    const float blockHeight = float(rules->BlockTileHeight) * rules->TileSize;
    // No two points of a block lie further apart than its diagonal, so this reach covers the whole
    // block wherever the NPC stands: a block of 3 by 4 gives 5. It also reaches into neighbouring
    // blocks, which is why the block index is compared below.
    const float reach = std::sqrt(blockWidth * blockWidth + blockHeight * blockHeight);
    Array<Entity*> around;
    for (const SafePtr<Entity>& slot : owner.townNpcs) {
        Actor* npc = Actor::cast(slot.get());
        if (!npc)
            continue;
        int level = -1, block = -1;
        World::getBlockIndex(npc->position, level, block);
        context.spatial.findEntitiesAround(npc, reach, EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf,
                                           false, around);
        for (Entity* other : around) {
            Actor* mate = Actor::cast(other);
            if (!mate || !mate->isNpc() || mate->isMale() == npc->isMale())
                continue;
            int otherLevel = -1, otherBlock = -1;
            World::getBlockIndex(mate->position, otherLevel, otherBlock);
            if (otherLevel != level || otherBlock != block)
                continue;
            FactionSystem* factions = FactionSystem::instance();
            if (chance > 0.0f && chance > Random::getFloat(1.0f, 0) && factions)
                factions->makeSpouses(npc, mate, true);
        }
    }
}

// ---------------------------------------------------------------- levels

String WorldCreation::getSecretChestName(int levelIndex) const
{
    GameRules* rules = GameRules::instance();
    World* layout = World::instance();
    Level* level = layout ? layout->getLevel(levelIndex) : nullptr;
    if (!level)
        return String();
    // The deepest limit is tested first. With limits of 10 and 5, depth 12 gives the great chest,
    // 7 the good one and 3 the normal one; the other way round, depth 12 would stop at the good
    // chest.
    if (level->depth >= rules->BonusChestGreatDepth)
        return rules->BonusChestGreatName;
    if (level->depth >= rules->BonusChestGoodDepth)
        return rules->BonusChestGoodName;
    // The decent chest of a level the layout marks as good joins here once
    // levels carry that mark.
    return rules->BonusChestNormalName;
}

void WorldCreation::placeSecretChest(int levelIndex)
{
    // The range tests stand before the two lookups by level, so neither is asked about a level
    // that does not exist. A level whose chest was already placed or found gets no second one.
    if (levelIndex == owner.getTownLevel() || levelIndex < 0 ||
        levelIndex >= context.passages.secretChestLevelCount() || context.passages.isSecretChestFound(levelIndex) ||
        secretChestPlaced.test(levelIndex))
        return;
    // A secret level is itself the find: its area allows no secret chest.
    WorldAccess* access = &context.world();
    if (access->isSecretLevel(levelIndex))
        return;
    String entry = getSecretChestName(levelIndex);
    SpawnSystem* spawn = SpawnSystem::instance();
    Database* database = Database::instance();
    DatabaseEntry* definition = database && !entry.empty() ? database->getEntry(entry) : nullptr;
    if (!definition || !spawn)
        return;
    // The spot is searched around a random open place within the rings of a block.
    const Position open = access->getRandomOpenPosition(levelIndex);
    SpawnSystem::ObjectRequest request;
    request.entry = definition;
    request.position = open;
    request.facing = 5;
    GameRules* rules = GameRules::instance();
    // One block's width counted in grid cells, and at least 1: 20 tiles of size 1 on a grid of 0.5
    // give 40 rings.
    const int rings = std::max(1, int(std::round(float(rules->BlockTileWidth) * rules->TileSize / rules->GridSize)));
    context.spatial.findFreePosition(open, rings, request.position, nullptr, false, false, true, Entity::maskTeleport);
    auto* chest = Chest::cast(spawn->createObjectOfType(ObjectType::Chest, request));
    if (!chest)
        return;
    // The game learns of its opening: a secret chest is found once per level.
    chest->secretChest = true;
    chest->notifyWhenOpened = true;
    chest->setFacing(5);
    // Marked only once the chest stands, so an attempt that failed above can be made again by a
    // later call.
    secretChestPlaced.set(levelIndex);
}
