// The local player's replica: construction and reset, the reading of the
// player's state from each server update, the appearance taken from the
// entity-table replica, and the queries the menus and the other client parts
// ask.

#include "client/PlayerClient.h"

#include <utility>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/GlobalStats.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "items/ItemDescription.h"
#include "net/MessageFields.h"
#include "platform/PlatformSystem.h"
#include "quests/QuestDefinition.h"
#include "render/GraphicsSystem.h"
#include "render/ShaderSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "sound/SoundSystem.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"
#include "world/World.h"

namespace {

// The statistics of the state, in the server's order after the ten attributes.
constexpr CharacterStat powerRow[] = {CharacterStat::Power, CharacterStat::MaxPower, CharacterStat::PowerRising};
// clang-format off
constexpr CharacterStat sheetRow[] = {
    CharacterStat::Stamina, CharacterStat::MaxStamina, CharacterStat::Xp, CharacterStat::XpNeeded,
    CharacterStat::XpDebt, CharacterStat::Attack, CharacterStat::Defense, CharacterStat::Block,
    CharacterStat::Parry, CharacterStat::Deflection, CharacterStat::Evade, CharacterStat::Dodge,
    CharacterStat::Armor,
};
constexpr CharacterStat secondRow[] = {
    CharacterStat::MinDamage, CharacterStat::MaxDamage, CharacterStat::AttackSpeed, CharacterStat::SkillSpeed,
    CharacterStat::AttributePointsLeft, CharacterStat::SkillPointsLeft, CharacterStat::Movement,
    CharacterStat::Class, CharacterStat::SkillTree1, CharacterStat::SkillTree2, CharacterStat::Money,
    CharacterStat::Score, CharacterStat::Lives, CharacterStat::ResistanceFire, CharacterStat::ResistanceCold,
    CharacterStat::ResistancePoison, CharacterStat::ResistanceLightning, CharacterStat::ResistanceMagic,
    CharacterStat::SecretsFound, CharacterStat::SpecificSecrets,
};
// Begins with the two reputation values that readClientState compares before and after this row,
// so it has to copy the old ones before the row is read.
constexpr CharacterStat thirdRow[] = {
    CharacterStat::ReputationLevel, CharacterStat::ReputationPoints, CharacterStat::ReputationPointsNeeded,
    CharacterStat::ArmorPiercing, CharacterStat::DisarmTrap, CharacterStat::Perception, CharacterStat::LockPicking,
    CharacterStat::LightIntensity, CharacterStat::ExtraMoney, CharacterStat::ItemsChance,
    CharacterStat::MagicChance, CharacterStat::Hunger, CharacterStat::TempCriticalHit,
    CharacterStat::TempCrushingBlow, CharacterStat::TempStunningBlow, CharacterStat::TempDeepWounds,
    CharacterStat::TempCriticalHeal, CharacterStat::TempMagicCriticalHit, CharacterStat::TempMagicCrushingBlow,
    CharacterStat::TempHealthRegen, CharacterStat::TempPowerRegen,
};
// clang-format on

const char* const activitySoundKeys[PlayerClient::activitySoundCount] = {
    "SoundNameIdentifying",          "SoundNameDoneIdentifying",   "SoundNameOpeningChest",
    "SoundNameSearchingSecretStash", "SoundNameSearchingDeadBody", "SoundNameSearchingObject",
    "SoundNameCreatingGate",         "SoundNameTradeRequest",      "SoundNameTimeTick",
};

// Takes one integer from the stream for each entry of the row. The rows are therefore the wire
// order: an entry added, dropped or moved shifts every value read after it, unless the sender
// changes in the same way.
void readStats(PackedData& stream, Stats& stats, const CharacterStat* row, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        stats.setStat(int(row[i]), stream.readInt());
}

// A quest that is new in its slot, or changed: the world changes around the
// player; a quest that asks for it opens the quest list at its slot.
void announceQuest(PlayerClient& player, const PlayerQuest& quest, int slot)
{
    // The help topic is asked for with every announced quest; the rest only runs for a definition
    // with AutoShowQuest set and when the menu exists.
    player.requestHelpTopic("DynamicWorld");
    if (!quest.definition || !quest.definition->AutoShowQuest)
        return;
    UISystem* ui = UISystem::instance();
    UIMenu* menu = ui ? ui->findMenu("Quests") : nullptr;
    if (!menu)
        return;
    if (!menu->isVisible())
        ui->pushMenu(menu);
    // Clears the earlier selection before the new one is made, so that two quests are not marked
    // at once. For slot 3 the variable becomes "3" and the widget looked up is "Quest3"; variable
    // and widget must name the same slot.
    menu->processCommand("menuCommand unselectAll");
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        vars->setString("SelectedActiveQuest", formatString("%d", slot));
    if (UIWidget* widget = ui->findWidgetInMenu("Quests", formatString("Quest%d", slot)))
        widget->setSelected(true);
}

}  // namespace

// Builds what outlasts a level change: the inventory, which this object owns and deletes, the
// timers, sounds and player flags. resetState comes last and fills in the part that
// resetForNewLevel sets back again later.
PlayerClient::PlayerClient(bool fake) : fakePlayer(fake)
{
    stats.setCount(statCount);
    funStats.setCount(funStatCount);
    inventory = new InventoryClient;
    inventory->setOwner(this);
    UseSlotInfo first;
    first.kind = 1;
    first.values[0] = 0;
    first.values[1] = 0;
    useSlots.push_back(first);
    if (ShaderSystem* shaders = ShaderSystem::instance())
        shaders->getShader("SelectedTarget", selectionShader, 5);
    // Without a sound system there is nothing to play them with, and no
    // loader to read them.
    const GameRules* rules = GameRules::instance();
    if (rules && SoundSystem::instance()) {
        for (int i = 0; i < activitySoundCount; ++i)
            activitySounds[i].loadResource(rules->getString(activitySoundKeys[i]));
        lowHealthSound.loadResource(rules->getString("SoundNameLowHealth"));
        precacheResource("sounds/levelUp.ogg");
    }
    for (Timer& timer : itemTimers)
        timers.add(&timer);
    // Sized by the interface's number of topics; without an interface the list keeps its initial
    // size.
    if (const UISystem* ui = UISystem::instance())
        helpTopicsSeen.resize(ui->getHelpTopicCount());
    playerFlags.resize(playerFlagCount);
    characterSeed = Random::next(0);
    petStance = true;
    resetUseHints();
    resetState();
}

void PlayerClient::renderModel()
{
    EntityClient::renderModel();
    const EntityClient* target = selectedTarget.get();
    // A mark on the ground would give away the place of a target that is hidden, secret or fully
    // transparent, so such a target gets none even while it stays selected.
    if (!target || (target->flags & EntityFlags::Hidden) || target->isSecret || target->getAlpha() <= 0.0f)
        return;
    const GameRules* rules = GameRules::instance();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!rules || !rules->ShowSelectedEntityIcon || !graphics)
        return;
    // The mark takes the target's map colour: an enemy's ring is red, a friend's green.
    const ColorType type = target->getMapColorType();
    const Color color = type == ColorType::None ? Color(1.0f, 1.0f, 1.0f) : Color(int(type));
    graphics->addGroundDecal(selectionShader, Position3(target->getPosition()), 48.0f, color, 1.0f);
}

PlayerClient::~PlayerClient()
{
    // A button still held is let go while the player is whole, before its inventory is freed.
    if (buttonHeld)
        releaseHeldButton();
    delete inventory;
    inventory = nullptr;
}

// Puts place, movement, action, party, quests, targets, trade and gates back to their starting
// values. Statistics, inventory, item timers and player flags are not touched here and carry over
// to the next level.
void PlayerClient::resetState()
{
    const GameRules* rules = GameRules::instance();
    // Calls the base version directly, so neither the shortcut for an unchanged place nor the
    // world's viewer update of PlayerClient::setPosition takes part. Without rules the player
    // starts on level 0 at the origin.
    EntityBase::setPosition(rules ? rules->getStartPosition() : Position(0, Vector2(0.0f, 0.0f)));
    facing = 3;
    setGridPosition(position);
    snapToState();
    playAnimation("idle", AnimationPriority::ClientSideIdle, AnimationPlayMode::Loop, false, false);
    atStep = true;
    stepDirection = 0;
    movingToStep = false;
    walking = false;
    needsPath = false;
    stopPath();
    followEntity = nullptr;
    actionMode = Interaction::None;
    buttonHeld = false;
    playerGate = Position(-1, Vector2(0.0f, 0.0f));
    raidGate = Position(-1, Vector2(0.0f, 0.0f));
    partyMembers.clear();
    for (PlayerQuest& quest : questSlots)
        quest.clear();
    serverEntity = nullptr;
    selectedTarget = nullptr;
    lastTargetEntnum = -1;
    tradeRequesterEntnum = -1;
    tradePartnerEntnum = -1;
    // Both agreements start at -1 while the trade version starts at 0, so neither side counts as
    // having agreed to the first version. Starting them at 0 would make an untouched trade look
    // accepted by both.
    agreedTradeVersion = -1;
    partnerAgreedTradeVersion = -1;
    tradeVersion = 0;
    tradeChangedTime = 0.0f;
    tradeRequestSent = false;
    knownGates.clear();
    relationsViewOpen = false;
    comparisonRecruit = -1;
    guardCompareSlot = 0;
    relicCompareSlot = 0;
    autoSkillTree = -1;
    autoSkillSlot = -1;
    lowHealthSoundOn = false;
    heldOnTarget = false;
    stayStillToggled = false;
}

void PlayerClient::resetForNewLevel()
{
    // The order matters: resetState clears the known gates and updateGates then builds the list
    // again. The other way round the new level would begin with a cleared list.
    resetState();
    updateGates();
    skillList.stopReuseTimers();
}

void PlayerClient::requestHelpTopic(const String& topic)
{
    logDeveloper("Help topic %s\n", topic.c_str());
    showHelpTopic(topic, false);
}

// ---------------------------------------------------------------- the server's state

void PlayerClient::readClientState(PackedData& stream)
{
    // The reads below follow the server's order exactly, and nothing may be skipped or swapped.
    // Values go into the player as they are read; the error checks between the groups stop the
    // rest of the update but do not take back what was already stored.
    const int number = stream.readInt();
    GameClient* game = GameClient::instance();
    entityNumber = number;
    serverEntity = game ? game->getEntity(number) : nullptr;
    stream.readString(serverModelName);
    setModel(serverModelName);
    // The animation is only remembered here. It is applied as the last step, once the whole update
    // has been read without an error.
    const int animationIndex = stream.readInt();
    const int readPriority = stream.readInt();
    const int animationMode = stream.readInt();

    for (int i = 0; i < 10; ++i)
        stats.setStat(i, stream.readInt());
    readStats(stream, stats, powerRow, std::size(powerRow));
    readStats(stream, stats, sheetRow, std::size(sheetRow));
    const int newLevel = stream.readInt();
    // Handled apart from the rows because a change has to be noticed. A new level of 1 is stored
    // without a help topic, so a fresh character is not congratulated; a change from 4 to 5 asks
    // for it.
    if (newLevel != stats.getStat(int(CharacterStat::Level))) {
        stats.setStat(int(CharacterStat::Level), newLevel);
        if (newLevel > 1 && !stream.hasReadError())
            requestHelpTopic("LevelUp");
    }
    readStats(stream, stats, secondRow, std::size(secondRow));
    // Copies of the old values, taken before the next row overwrites them. If the points go from
    // 120 to 150 at the same level, the comparison below differs and the reputation topic is
    // requested.
    const int reputationLevel = stats.getStat(int(CharacterStat::ReputationLevel));
    const int reputationPoints = stats.getStat(int(CharacterStat::ReputationPoints));
    readStats(stream, stats, thirdRow, std::size(thirdRow));
    if (!stream.hasReadError() && (reputationLevel != stats.getStat(int(CharacterStat::ReputationLevel)) ||
                                   reputationPoints != stats.getStat(int(CharacterStat::ReputationPoints))))
        requestHelpTopic("Reputation");
    const Position gate = Position::read(stream);
    // Takes over level, x and y only; anything else the position holds is left as it was.
    playerGate.level = gate.level, playerGate.x = gate.x, playerGate.y = gate.y;
    const Position raid = Position::read(stream);
    raidGate.level = raid.level, raidGate.x = raid.x, raidGate.y = raid.y;
    // Sixty skill statistics in a row, addressed by number from Skill1 on, so their values in the
    // enumeration must stay consecutive.
    for (int s = int(CharacterStat::Skill1); s < int(CharacterStat::Skill1) + 60; ++s)
        stats.setStat(s, stream.readInt());
    flags = stream.readUInt();
    if (stream.hasReadError())
        return;

    // The comparison with the current class has to run before setDatabaseIndex takes the new one
    // over; afterwards there would be no difference left to report to the menus.
    const int classValue = stats.getStat(int(CharacterStat::Class));
    // The menus that depend on the class hear of a new one.
    if (const GameRules* classes = GameRules::instance(); classes && classes->getClass(classValue) != characterClass)
        if (UISystem* ui = UISystem::instance())
            ui->playerClassChanged(classValue);
    setDatabaseIndex(classValue);

    const GameRules* rules = GameRules::instance();
    // The attempt to load the shared stash must therefore have been made before a real player's
    // first update gets this far. A fake player is exempt, and so are rules without a shared
    // stash.
    if (rules && rules->UseSharedStash && !fakePlayer && !sharedStashLoadTried) {
        // Going on would later write a stash that was never read over the stored one.
        PlatformSystem::criticalError(
            "Shared stash not loaded correctly, erroring out now to prevent shared stash corruption later!");
    }

    if (!inventory->read(stream, false, false, 0))
        return;
    stream.readString(playerName);
    Array<int> members;
    stream.readIntArray(members);
    // The count comes from the stream, so it is checked before the list is used. Too many members
    // mark the stream as failed, just as a short read would, and the earlier party stays in place.
    if (stream.hasReadError() || members.count() > maxPartyMembers) {
        logPrint("Server update refused: %d party members\n", members.count());
        stream.setReadError();
        return;
    }
    setPartyMembers(members);
    for (int i = 0; i < funStatCount; ++i) {
        const int value = stream.readInt();
        if (value != funStats.getStat(i)) {
            funStats.setStat(i, value);
            if (GlobalStats* global = GlobalStats::instance())
                global->addCurrentPlayerStat(i, value);
        }
    }
    // The ratio is a whole number worked out here, replacing what the loop stored in slot 2: 7
    // kills and 2 deaths give 3. Without a death the kill count itself is used, which also avoids
    // dividing by zero.
    const int killCount = funStats.getStat(0);
    const int deathCount = funStats.getStat(1);
    const int killsPerDeath = deathCount >= 1 ? killCount / deathCount : killCount;
    funStats.setStat(2, killsPerDeath);
    if (GlobalStats* global = GlobalStats::instance())
        global->addCurrentPlayerStat(2, killsPerDeath);
    setStateFlags(stream.readUInt());
    // Kept as sent, without drawing anything: the character file and the join record carry them.
    for (int i = 0; i < questSlotCount && !stream.hasReadError(); ++i) {
        // The old definition, level and seed are copied first because read overwrites the slot. A
        // difference in one of the three makes the quest new; progress on the same quest does not,
        // and an emptied slot announces nothing.
        PlayerQuest& quest = questSlots[i];
        const QuestDefinition* oldDefinition = quest.definition;
        const int32_t oldLevel = quest.level;
        const uint32_t oldSeed = quest.seed;
        quest.read(stream, false, false, 0);
        const bool fresh = quest.definition &&
                           (quest.definition != oldDefinition || quest.level != oldLevel || quest.seed != oldSeed);
        if (fresh && !stream.hasReadError())
            announceQuest(*this, quest, i);
    }
    if (stream.hasReadError())
        return;
    // The states go into the main gate list first and are then copied to the second one, so both
    // agree after each update.
    knownGates.readStates(stream);
    knownGateSlots.copyStatesFrom(knownGates);
    lastTargetEntnum = stream.readInt();
    setTradeRequester(stream.readInt());
    setTradePartner(stream.readInt());
    const int version = stream.readInt();
    // The two seconds start again only when the version differs from the last one seen; updates
    // that repeat the same version leave the time alone.
    if (version != tradeVersion) {
        tradeVersion = version;
        tradeChangedTime = 2.0f;
    }
    partnerAgreedTradeVersion = stream.readInt();
    // Read beside the kept list, both keeping their storage: a list over the cap leaves the last good one.
    stream.readBoolArray(discoveredLevelsRead, true);
    if (stream.hasReadError() || discoveredLevelsRead.size() > maxDiscoveredLevels) {
        logPrint("Server update refused: %d discovered levels\n", discoveredLevelsRead.size());
        stream.setReadError();
        return;
    }
    // The swap comes only after the size check and passes the old list's storage on to the next
    // read, without copying elements.
    std::swap(discoveredLevels, discoveredLevelsRead);
    // Flag 0 is remembered before the read replaces the flags. The hints are requested in the
    // update that turns it from clear to set, and not again while it stays set.
    const bool tutorialDone = playerFlags.test(0);
    stream.readBoolArray(playerFlags, false);
    if (!tutorialDone && playerFlags.test(0) && !stream.hasReadError())
        requestHelpTopic("TutorialFinishedHints");
    musicIndex = stream.readInt();
    musicTime = stream.readFloat();
    if (GameClient* client = GameClient::instance(); client && !stream.hasReadError())
        client->playLevelMusic(musicIndex, musicTime);
    petStance = stream.readBool();
    // The last check: the global statistics and the animation below are only touched after a
    // complete update, so a broken one is never recorded there.
    if (stream.hasReadError())
        return;
    recordGlobalStats();
    // Only the two lowest bits of the mode are used, which keeps a number from the stream within 0
    // to 3: a 6 becomes 2.
    setAnimation(animationIndex, AnimationPriority(readPriority), AnimationPlayMode(animationMode & 3), false, true);
}

// The record of this character among the statistics of all characters.
void PlayerClient::recordGlobalStats() const
{
    GlobalStats* global = GlobalStats::instance();
    if (!global)
        return;
    global->storeFirstStats(stats);
    global->storeSecondStats(funStats);
    global->setCurrentPlayerFlags(playerFlags);
    const EntityClient* replica = getServerEntity();
    // Stored as a whole number of hundredths, so 12.5 is kept as 1250. Without a replica the
    // damage is set to 0, while the maximum health below is not written at all and keeps its last
    // recorded value.
    global->setCurrentPlayerStat(int(StatOtherIndex::Dps), replica ? int(replica->getDps() * 100.0f) : 0);
    if (replica)
        global->setCurrentPlayerStat(int(StatOtherIndex::MaxHealth), replica->maxHealth);
    global->setCurrentPlayerStat(int(StatOtherIndex::EquipmentWorth), getEquipmentWorth());
    global->setCurrentPlayerStat(int(StatOtherIndex::InventoryWorth), getInventoryWorth());
}

void PlayerClient::setPartyMembers(const Array<int>& members)
{
    partyMembers.clear();
    for (int number : members)
        partyMembers.push_back(number);
}

void PlayerClient::setTradeRequester(int number)
{
    // Each update repeats the number, so without this test the request sound would play again
    // every time. -1 means that nobody is asking; it is stored without a sound.
    if (number == tradeRequesterEntnum)
        return;
    tradeRequesterEntnum = number;
    if (number != -1 && SoundSystem::instance())
        SoundSystem::instance()->playSound(activitySounds[7], entityNumber, 0, false, Position3(), 0.0f, 0.0f);
}

void PlayerClient::setTradePartner(int number)
{
    // Only a change of partner acts, since every update calls this. A change to -1 closes the
    // trade menu and leaves the offered items alone; they are cleared when the next trade starts,
    // before its menu opens.
    if (number == tradePartnerEntnum)
        return;
    tradePartnerEntnum = number;
    UISystem* ui = UISystem::instance();
    if (number == -1) {
        if (ui)
            ui->popMenuByName("TradeItems");
        return;
    }
    // A new trade starts empty.
    if (GameClient* client = GameClient::instance())
        client->clearTradeItems();
    if (ui)
        ui->pushMenuByName("TradeItems");
    tradeRequestSent = false;
}

void PlayerClient::setDatabaseIndex(int index)
{
    // An index without a class leaves the present class in place, and the same class again does
    // nothing. The class's help topic, named by its display name, is therefore shown on a change
    // and not with every update.
    const GameRules* rules = GameRules::instance();
    CharacterClass* found = rules ? rules->getClass(index) : nullptr;
    if (!found || found == characterClass)
        return;
    showHelpTopic(found->getDisplayName(), false);
    EntityClient::setDatabaseIndex(index);
    if (found->getEntry())
        setEntry(found->getEntry());
}

// ---------------------------------------------------------------- appearance and place

void PlayerClient::syncFromServerEntity()
{
    // Place and appearance go in opposite directions: the replica is moved to where this object
    // stands, while light, skin, visible items, alpha, covenant and scale are copied from it. The
    // replica is hidden because this object is drawn in its stead; otherwise the player would
    // appear twice.
    EntityClient* entity = serverEntity.get();
    if (!entity)
        return;
    entity->setPosition(position);
    entity->displayHidden = true;
    Color light;
    float falloff = 0.0f;
    entity->getLight(light, falloff);
    setLight(light, falloff);
    skinSurfaceTextures = entity->skinSurfaceTextures;
    copyVisibleItems(*entity);
    alpha = entity->alpha;
    covenantId = entity->covenantId;
    scale = entity->scale;
}

void PlayerClient::setPosition(const Position& value)
{
    // A move of at most about 0.01 on the same level is ignored, which spares the world a viewer
    // update. The stored place stays as it was, so later calls are still measured against it; a
    // change of level always goes through.
    if (position.level == value.level && position.isWithinSquare(value, 0.01f))
        return;
    EntityBase::setPosition(value);
    if (fakePlayer)
        return;
    // A fake player returns before this, so it moves without shifting the world's viewer.
    if (World* world = World::instance())
        world->updateViewer(-1, position, nullptr);
}

void PlayerClient::warpTo(const Position& place)
{
    // The grid place and the snap are set separately because setPosition may return early or only
    // moves the entity itself. Walking is stopped as well, so that the player does not go on
    // towards a step or path from the old place.
    setPosition(place);
    setGridPosition(place);
    snapToState();
    stopWalking();
    atStep = true;
    movingToStep = false;
}

// ---------------------------------------------------------------- the questions

float PlayerClient::getMoveSpeed() const
{
    return float(stats.getStat(int(CharacterStat::Movement)));
}

bool PlayerClient::canAnimate() const
{
    // Until the replica exists, the player counts as able to animate.
    const EntityClient* entity = serverEntity.get();
    return entity ? entity->canAnimate() : true;
}

void PlayerClient::playIdleAnimation()
{
    playAnimation(hasRangedWeapon() ? "idleBow" : "idle", AnimationPriority::Idle, AnimationPlayMode::Loop, false,
                  false);
}

LinkedList<StatusEffectClient*>& PlayerClient::getStatusEffects()
{
    // The replica's effects are the ones in use; the player's own list only stands in while there
    // is no replica. The returned reference should not be kept across updates, since it can change
    // from one list to the other.
    EntityClient* entity = serverEntity.get();
    return entity ? entity->getStatusEffects() : statusEffects;
}

void PlayerClient::addCollidingEntities(CollisionMap& map, float width, float boxHeight, int mask) const
{
    GameClient* game = GameClient::instance();
    if (!game)
        return;
    // The box is centred on the player and its edges belong to it: a width of 100 accepts offsets
    // from -50 to 50. Only the other entity's position is tested, not its size, so callers must
    // make the box large enough for entities that reach into it.
    const float halfWidth = width * 0.5f;
    const float halfHeight = boxHeight * 0.5f;
    for (int number = 0; number < GameClient::maxEntities; ++number) {
        EntityClient* other = game->getEntity(number);
        // The player's own entity-table replica is the player itself.
        if (!other || number == entityNumber || !isInMask(*other, mask) || other->position.level < 0)
            continue;
        const Vector2 offset = other->position - position;
        if (offset.x < -halfWidth || offset.x > halfWidth || offset.y < -halfHeight || offset.y > halfHeight)
            continue;
        map.addObstacle(other);
    }
}

bool PlayerClient::meetsItemRequirement(ItemRequirementType type) const
{
    // The class or a single learned skill is enough. A skill at level 0 does not count, even if it
    // would allow the item.
    if (type == ItemRequirementType::None)
        return true;
    if (characterClass && characterClass->canUseItemType(type))
        return true;
    for (int tree = 0; tree < skillTrees; ++tree)
        for (int slot = 0; slot < skillSlots; ++slot)
            if (const SkillDefinition* skill = getSkill(tree, slot))
                if (getSkillLevel(tree, slot) > 0 && skill->hasItemRequirement(type))
                    return true;
    return false;
}

bool PlayerClient::hasOwnCovenantNpcSelected() const
{
    const EntityClient* target = selectedTarget.get();
    // -1 stands for no covenant. Without that test a player and an NPC who both have none would
    // match as members of the same one.
    return target && target->isNpc && target->covenantId != -1 && target->covenantId == covenantId;
}

bool PlayerClient::hasRangedWeapon() const
{
    const ItemBase* item = inventory ? inventory->getItem(int(InventoryGroupIndex::Equipment),
                                                          int(EquipedLocation::HandPrimary))
                                     : nullptr;
    return item && item->itemType == ItemType::Ranged;
}

void PlayerClient::startItemTimer(int index, float seconds)
{
    // Index 0 is not a usable timer, and getItemTimerLeft keeps to the same range. A number
    // outside it is ignored here and reads as no time left there.
    if (index >= 1 && index < itemTimerCount)
        itemTimers[index].start(seconds);
}

float PlayerClient::getItemTimerLeft(int index) const
{
    if (index < 1 || index >= itemTimerCount)
        return 0.0f;
    const Timer& timer = itemTimers[index];
    return timer.isActive() && !timer.isExpired() ? timer.getRemaining() : 0.0f;
}

int PlayerClient::getGroupSize(int group) const
{
    return inventory ? inventory->getNumSlots(group) : 0;
}

int PlayerClient::getGroupWorth(int group) const
{
    // getGroupSize answers 0 without an inventory, so the loop body, which uses the pointer
    // unchecked, is not reached then. Empty slots add nothing.
    int worth = 0;
    for (int slot = 0; slot < getGroupSize(group); ++slot)
        if (const ItemBase* item = inventory->getItem(group, slot))
            worth += item->getValue(true);
    return worth;
}

int PlayerClient::getInventoryWorth() const
{
    int worth = 0;
    // Both ends are included, fifteen groups in all; a group numbered above 14 would not be
    // counted unless this bound is raised.
    for (int group = 0; group <= 14; ++group)
        worth += getGroupWorth(group);
    return worth;
}

int PlayerClient::getEquipmentWorth() const
{
    return getGroupWorth(int(InventoryGroupIndex::Equipment));
}

namespace {

// A guard or relic item beside the one in the House post the scroll keys chose.
void appendGuardRelicComparison(const PlayerClient& player, const ItemBase& item, const ItemDescriptionFlags& flags,
                                String& text)
{
    // Guards stand in the House's posts 0-3, relics in 4-7.
    const bool guard = item.hasLinkedEntry();
    // The chosen post counts from 0 within its own kind. With relic post 2 the heading shows 3,
    // and the item is taken from House slot 6, because the relics follow the four guards.
    const int post = guard ? player.guardCompareSlot : player.relicCompareSlot;
    text = LocSystem::buildKey(guard ? "InGuardSlotX" : "InRelicSlotX", "%d", post + 1);
    text += ColorSystem::getColorCode(8) + (guard ? "$$GuardSlotCompareScroll$$" : "$$RelicSlotCompareScroll$$") +
            ColorSystem::getColorCode(145);
    const int house = int(InventoryGroupIndex::House);
    const ItemBase* held = player.inventory ? player.inventory->getItem(house, guard ? post : post + 4) : nullptr;
    if (held)
        appendItemDescription(*held, player, nullptr, flags, text);
    else
        text += "  $$GuardRelicCompareNone$$";
}

}  // namespace

void PlayerClient::getItemComparisonText(const ItemBase* item, const ItemDescriptionFlags& descriptionFlags,
                                         String& text) const
{
    // Cleared first, so each early return below leaves an empty text and not the one of the item
    // shown before.
    text.clear();
    if (!item || !inventory)
        return;
    // The scroll keys move through the guard or relic posts while such an item is shown.
    const_cast<PlayerClient*>(this)->comparedItemType = int(item->itemType);
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerCovenantClient* covenant = front ? front->getPlayerCovenant() : nullptr;
    // Guards and relics are compared with the House and never with worn equipment. Without a
    // covenant the text stays empty.
    if (item->hasLinkedEntry() || item->itemType == ItemType::Relic) {
        if (covenant)
            appendGuardRelicComparison(*this, *item, descriptionFlags, text);
        return;
    }
    const EquipedLocation location = item->getEquipLocation();
    if (location == EquipedLocation::None)
        return;
    // The comparison is with a recruit of the player's covenant when one is chosen.
    const RecruitClient* recruit = covenant && comparisonRecruit >= 0 ? covenant->getRecruit(comparisonRecruit)
                                                                      : nullptr;
    // Falls back to the player's own equipment when no recruit is chosen or the chosen number no
    // longer yields one. The heading follows the same test, so it names the one whose items are
    // shown.
    const InventoryBase* compared = recruit ? recruit->inventory : inventory;
    text = recruit ? LocSystem::buildKey("EquippedBy", "%s", recruit->name.c_str()) : String("$$CurrentlyEquipped$$\n");
    text += ColorSystem::getColorCode(8) + "$$EquippedComparisonInstructions$$" + ColorSystem::getColorCode(145);
    const int equipment = int(InventoryGroupIndex::Equipment);
    bool appended = false;
    if (const ItemBase* worn = compared->getItem(equipment, int(location))) {
        appendItemDescription(*worn, *this, nullptr, descriptionFlags, text);
        appended = true;
    }
    // Rings and jewellery come in pairs: both are shown.
    if (location == EquipedLocation::Ring1 || location == EquipedLocation::Jewelry1)
        if (const ItemBase* second = compared->getItem(equipment, int(location) + 1)) {
            // The blank line separates two descriptions; when only the second of the pair is worn,
            // it follows the heading directly. The second is found at the location number after
            // the first, so the pairs must stay neighbours in the enumeration.
            if (appended)
                text += "\n\n";
            appendItemDescription(*second, *this, nullptr, descriptionFlags, text);
            appended = true;
        }
    // This only chooses the message for an empty comparison. A recruit without a ring gets the
    // text that it cannot hold one, a recruit without chest armour the ordinary one, and the
    // player always the ordinary one.
    const bool recruitCanHold = location == EquipedLocation::Chest || int(location) == 14 || int(location) == 15;
    if (!appended)
        text += recruit && !recruitCanHold ? "  $$RecruitCantHold$$" : "  $$NoComparisonItem$$";
}

bool PlayerClient::hasGate(int levelIndex) const
{
    // Gates are looked up by level and difficulty together, with 0 used while there is no world. A
    // gate that is not in the list and one that is not open both answer false.
    const World* world = World::instance();
    const int kind = world ? world->getDifficulty() : 0;
    GateInfo* info = const_cast<GateInfoList&>(knownGates).findByLevel(levelIndex, kind);
    return info && info->state;
}

void PlayerClient::getGateList(Array<Info>& list) const
{
    const World* world = World::instance();
    for (int g = 0; g < knownGates.count(); ++g) {
        const GateInfo& gate = knownGates.get(g);
        Info entry;
        // The mark goes in front of the level name, so it has to be written first; the name is
        // appended to it.
        if (hasQuestOnLevel(gate.levelId))
            entry.text = "^c002* ^c145";
        if (world && gate.levelId >= 0 && gate.levelId < world->getLevelCount())
            entry.text += formatString("%s $$Gate$$", world->getLevelName(gate.levelId).c_str());
        // The value is the gate's index in knownGates, not its level number, so it only holds
        // while the list is not rebuilt. Gates that are not open are listed too, but disabled.
        entry.value = formatString("%d", g);
        entry.enabled = gate.state;
        list.push_back(entry);
    }
}

void PlayerClient::updateGates()
{
    if (const World* world = World::instance()) {
        worldSizeId = world->getSizeEntryId();
        worldSeed = world->getSeed();
    }
    // Each list is built only when it is not built yet. A second call therefore keeps the gate
    // states the server has sent, while the world's size and seed above are taken anew each time.
    if (!knownGates.isBuilt())
        knownGates.rebuild();
    if (!knownGateSlots.isBuilt())
        knownGateSlots.rebuild();
}

bool PlayerClient::hasPet() const
{
    GameClient* game = GameClient::instance();
    // The party holds entity numbers, and a member may have no entity on this client; such a
    // number is passed over.
    for (int number : partyMembers)
        if (const EntityClient* member = game ? game->getEntity(number) : nullptr; member && member->isPet())
            return true;
    return false;
}

bool PlayerClient::isPartyMember(const EntityBase* entity) const
{
    return entity && partyMembers.find(entity->entityNumber) != -1;
}

int PlayerClient::getPartyMemberEntnum(int slot) const
{
    // Any slot outside the party gives -1, so callers can go through a fixed number of slots
    // without knowing the party's size.
    return slot >= 0 && slot < partyMembers.count() ? partyMembers[size_t(slot)] : -1;
}
