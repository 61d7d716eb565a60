// The entity replica: what it takes from its definition entry, the reading
// of its state and its kind's data from a server update, its status
// effects, its body models, the appearance its name seed picks, and the
// interpolation toward the place the server last sent.

#include "client/EntityClient.h"

#include <cmath>
#include <utility>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/NameGenerator.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "net/MessageFields.h"
#include "render/ShaderSystem.h"
#include "render/model/ModelText.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "ui/WorldMap.h"

namespace {

// The body slots an update carries for a character, in its order.
constexpr EquipedLocation shownLocations[] = {
    EquipedLocation::Head,        EquipedLocation::Shoulders,     EquipedLocation::Chest, EquipedLocation::Wrists,
    EquipedLocation::Hands,       EquipedLocation::Waist,         EquipedLocation::Legs,  EquipedLocation::Feet,
    EquipedLocation::HandPrimary, EquipedLocation::HandSecondary,
};

// A resource is asked for only when its file is there: a missing file would
// end the program when the loader reaches it.
void acquireIfPresent(const String& name, ResourceHandle& handle)
{
    ResourceManager* resources = ResourceManager::instance();
    FileSystem* files = FileSystem::instance();
    // Any failed condition leaves the handle as it was. Callers that need to know start from a
    // fresh handle and test for an index below 0.
    if (name.empty() || !resources || !files || !files->fileExists(name, DirAssets))
        return;
    resources->acquireResource(name, handle);
}

// An image drawn through the shader system, as a shader of that kind; a
// plain texture handle would not draw.
void shaderIfPresent(const String& name, ShaderKind kind, ResourceHandle& handle)
{
    FileSystem* files = FileSystem::instance();
    if (name.empty() || !files || !files->fileExists(name, DirAssets))
        return;
    ShaderSystem::lookUpShader(name, handle, int(kind));
}

// An index below 0 means nothing is held, so callers may pass handles that were never filled.
// Without a resource manager the handle lets go by itself.
void release(ResourceHandle& handle)
{
    if (handle.getIndex() < 0)
        return;
    if (ResourceManager* resources = ResourceManager::instance())
        resources->releaseResource(handle);
    else
        handle.release();
}

// Tells the caller to stop reading. An earlier read error comes first, because the count is then
// meaningless. The count is 64 bits wide so that an unsigned 4294967295 stays a huge number and
// fails the cap instead of turning into -1.
bool refused(PackedData& stream, int64_t count, int cap, const char* what)
{
    if (stream.hasReadError())
        return true;
    if (count >= 0 && count <= cap)
        return false;
    logPrint("Server update refused: %lld %s\n", static_cast<long long>(count), what);
    // Marking the stream makes later hasReadError checks fail as well, so the rest of a refused
    // update is not taken for good data.
    stream.setReadError();
    return true;
}

// The id -1 stands for no entry and never reaches the database.
DatabaseEntry* lookUp(int id)
{
    Database* database = Database::instance();
    return database && id != -1 ? database->getEntryById(id) : nullptr;
}

}  // namespace

EntityClient::EntityClient()
{
    // The replica starts where nothing stands until its first update.
    position = Position(-1, Vector2(0.0f, 0.0f));
    // Level -1 marks a replica without a place; addCollidingEntities skips such replicas.
    gridPosition = Position(-1, Vector2(0.0f, 0.0f));
}

EntityClient::~EntityClient()
{
    stopLoopSounds();
    for (StatusEffectClient* effect : statusEffects)
        delete effect;
    statusEffects.clear();
    releaseResources();
    // A replica that goes with texts still floating leaves their entries to
    // the client game's spares, storage and all, as an expired text does.
    if (GameClient* game = GameClient::instance()) {
        LinkedList<DamageEvent>& spent = game->getSpentDamageTexts();
        // Splicing moves the list nodes without copying or allocating. Once the spares reach their
        // cap, the remaining events are destroyed with this replica.
        while (!damageEvents.empty() && spent.size() < GameClient::maxSpentDamageTexts)
            spent.splice(spent.end(), damageEvents, damageEvents.begin());
    }
}

// Gives back every handle the replica holds itself. A new ResourceHandle member that is filled by
// the helpers above has to be added here too.
void EntityClient::releaseResources()
{
    release(mapShader);
    for (ResourceHandle& handle : precachedResources)
        release(handle);
    precachedResources.clear();
    release(questAvailableIcon);
    release(questCompletedIcon);
    for (VisibleItem& item : visibleItems)
        release(item.model);
    release(skinHandle);
    release(modelReference);
}

// ---------------------------------------------------------------- the update

void EntityClient::readState(PackedData& stream)
{
    // The order of the reads is the format: adding, dropping or swapping one shifts every field
    // behind it. The entry comes first because the kind's data is later chosen by its type.
    setEntryById(stream.readInt());
    flags = stream.readUInt();
    // The old value is kept so that the sight blocker notice goes out on a change and not with
    // every update.
    const bool wasSolid = solid;
    solid = stream.readBool();
    if (solid != wasSolid) {
        if (GameClient* game = GameClient::instance())
            game->onSightBlockerChanged(this);
    }
    covenantId = stream.readInt();
    setTargetPosition(readPosition(stream));
    setGridPosition(readPosition(stream));
    int parent = stream.readInt(12);
    const int tag = stream.readInt();
    // A chain of attachments that leads back would be walked for ever.
    if (parent != attachParent && wouldAttachLoop(parent)) {
        // The refused parent is remembered because the server may repeat it with each update; the
        // log line then appears once instead of every time.
        if (parent != refusedAttachParent)
            logPrint("Attachment of entity %d to %d refused: the chain leads back\n", entityNumber, parent);
        refusedAttachParent = parent;
        parent = -1;
    } else {
        // An accepted parent clears the memory, so a later refusal of the same parent is logged
        // again.
        refusedAttachParent = -1;
    }
    setAttachPoint(parent, tag);
    Color light;
    light.r = stream.readFloat();
    light.g = stream.readFloat();
    light.b = stream.readFloat();
    const float falloff = stream.readFloat();
    setLight(light, falloff);
    lightOffset.x = stream.readFloat();
    lightOffset.y = stream.readFloat();
    // The server's one-bit flag of this place is its vendor mark.
    isVendor = stream.readBool();
    const int modelHandle = stream.readInt();
    // A handle of -1 keeps the model already in use.
    if (modelHandle != -1) {
        modelHandleIndex = modelHandle;
        refreshModel();
    }
    health = stream.readInt();
    maxHealth = stream.readInt();
    // Keeps health within its maximum: 120 read with a maximum of 100 becomes 100.
    if (maxHealth < health)
        health = maxHealth;
    const int animationIndex = stream.readInt();
    const int mode = int(stream.readUInt(2));
    const int counter = stream.readInt();
    // The counter tells a replay from a continuing animation. Animation 7 with counter 3 followed
    // by animation 7 with counter 4 restarts it; with counter 3 again it plays on. A different
    // animation needs no such flag.
    const bool restarted = animationIndex == animation && counter != serverAnimationCounter;
    // A gate's animation runs at idle priority, so it never sets serverAnimationStarted, which
    // would make canAnimate refuse.
    const AnimationPriority priority = isGate ? AnimationPriority::Idle : AnimationPriority::ServerControlled;
    // Two bits can hold a value beyond the last play mode; such a value plays as a loop.
    const AnimationPlayMode playModeRead = mode <= int(AnimationPlayMode::HoldLastFrame) ? AnimationPlayMode(mode)
                                                                                         : AnimationPlayMode::Loop;
    if (setAnimation(animationIndex, priority, playModeRead, restarted, false))
        serverAnimationStarted = priority == AnimationPriority::ServerControlled;
    // Stored only after the comparison above, or a restart could never be noticed.
    serverAnimationCounter = counter;
    animationCounter = counter;
    facing = int32_t(stream.readUInt(3));
    scale = stream.readFloat();
    alpha = stream.readFloat();

    const uint32_t surfaces = stream.readCount();
    // The cap is checked before the resize, so a bad count cannot ask for a huge mask.
    if (refused(stream, int64_t(surfaces), maxSurfaceFlags, "surface flags"))
        return;
    // Read in place: every record carries the mask, and its size rarely changes.
    surfaceMask.resize(surfaces);
    for (uint32_t i = 0; i < surfaces; ++i)
        surfaceMask[i] = stream.readBool();
    // Has to follow the loop, since the bits are derived from the finished mask.
    refreshSurfaceBits();
    questEntity = stream.readBool();

    const int effects = stream.readSubObjectId();
    if (refused(stream, effects, maxStatusEffects, "status effects"))
        return;
    // Mark and sweep: all marks are cleared, each effect in the update sets one again, and
    // whatever stays unmarked is removed as lost.
    for (StatusEffectClient* effect : statusEffects)
        effect->seen = false;
    for (int i = 0; i < effects; ++i) {
        const int entryId = stream.readInt();
        const int effectLevel = stream.readInt();
        const int secondsLeft = stream.readInt();
        // Leaving before the sweep matters: effects that a broken stream did not get to would
        // otherwise be removed as if they had ended. The next update clears the marks again.
        if (stream.hasReadError())
            return;
        updateStatusEffect(entryId, effectLevel, secondsLeft);
    }
    stream.endSubObjectRead();
    removeUnseenStatusEffects();
    // Done last, so a pet's solid type replaces the one its definition gave it.
    if (isPet())
        solidType = int32_t(SolidType::Pet);
}

// Starts a move from the previous target to the new one. The first call has no previous target and
// starts at the destination, so a new replica does not slide in from its initial place.
void EntityClient::setTargetPosition(const Position& target)
{
    moveStart = hasMoveTarget ? moveTarget : target;
    moveTarget = target;
    hasMoveTarget = true;
    interpolating = true;
    GameClient* game = GameClient::instance();
    const float step = game ? game->getGameTimeStep() : 0.0f;
    // Without a time step no speed can be worked out, and the division below would fail.
    if (step <= 0.0f) {
        moveRate = 0.0f;
        return;
    }
    // On one level plain coordinates are enough; across levels the difference is left to Position,
    // since each level has its own coordinates.
    const Vector2 d = moveTarget.level == moveStart.level
                          ? Vector2(moveTarget.x - moveStart.x, moveTarget.y - moveStart.y)
                          : moveTarget - moveStart;
    const float distance = d.length();
    const GameRules* rules = GameRules::instance();
    const float tile = rules ? rules->TileSize : 0.0f;
    // Up to one tile is walked within one step: a distance of 1 with a step of 0.5 gives a rate of
    // 2. Anything farther is a jump and is placed at once. Without rules the tile is 0, so every
    // real move jumps.
    if (distance <= tile) {
        moveRate = distance / step;
        return;
    }
    setPosition(moveTarget);
    interpolating = false;
}

// ---------------------------------------------------------------- status effects

void StatusEffectClient::setup(DatabaseEntry* entry, int effectLevel)
{
    StatusEffectBase::setup(entry, effectLevel);
    // A null entry gives an empty name, which skips the shader lookup.
    const String shader = entry ? entry->getString("VictimShader") : String();
    if (!shader.empty())
        if (ShaderSystem* shaders = ShaderSystem::instance())
            shaders->getShader(shader, victimShader, 5);
    victimShaderOnChild = getBool("VictimShaderOnChild");
    victimShaderOnEquipment = getBool("VictimShaderOnEquipment");
    freezeAnim = getBool("FreezeAnim");
    playLostEffectSound = getBool("PlayLostEffectSound");
    alwaysPlayLostEffectSound = getBool("AlwaysPlayLostEffectSound");
    showHunger = getBool("ShowHunger");
}

void EntityClient::updateStatusEffect(int entryId, int effectLevel, int secondsLeft)
{
    // Matches only effects not yet marked, so two equal effects in one update claim two objects
    // instead of refreshing the same one twice. A changed level matches nothing and creates a new
    // effect, while the old one goes in the sweep.
    for (StatusEffectClient* effect : statusEffects)
        if (!effect->seen && effect->getEntryId() == entryId && effect->getLevel() == effectLevel) {
            effect->seen = true;
            effect->timeLeft = float(secondsLeft);
            return;
        }
    DatabaseEntry* entry = lookUp(entryId);
    const DatabaseEntryType type = entry ? entry->getType() : DatabaseEntryType::None;
    // The caller has already read all three numbers, so skipping an unusable entry leaves the
    // stream at the next effect.
    if (type != DatabaseEntryType::StatusEffect && type != DatabaseEntryType::MonsterEnhancement) {
        logPrint("Status effect %d of entity %d names no status effect; skipped\n", entryId, entityNumber);
        return;
    }
    auto* effect = new StatusEffectClient;
    effect->setup(entry, effectLevel);
    effect->timeLeft = float(secondsLeft);
    // Without the mark the sweep at the end of this same update would delete the new effect.
    effect->seen = true;
    statusEffects.push_back(effect);
}

void EntityClient::removeUnseenStatusEffects()
{
    for (auto it = statusEffects.begin(); it != statusEffects.end();) {
        StatusEffectClient* effect = *it;
        if (effect->seen) {
            ++it;
            continue;
        }
        // The notice comes before the delete because it still reads the effect, and before the
        // erase because it walks the same list.
        notifyLostStatusEffect(effect);
        delete effect;
        it = statusEffects.erase(it);
    }
}

void EntityClient::notifyLostStatusEffect(StatusEffectClient* effect)
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    // Only the player's own entity makes a sound here. The test for -1 keeps an unnumbered replica
    // from matching when there is no player entity number either.
    if (!effect || !front || front->getPlayerEntnum() != entityNumber || entityNumber == -1)
        return;
    const bool always = effect->alwaysPlayLostEffectSound;
    // An effect that lives on through a matching one still seen in this update has not really been
    // lost, so it stays silent unless its definition always wants the sound.
    if (!always) {
        for (StatusEffectClient* other : statusEffects) {
            const int kind = int(other->getEffectType());
            if (other != effect && other->seen && kind >= 1 && kind <= 4 && other->isSameEffect(effect))
                return;
        }
    }
    const float total = effect->getTotalTime(nullptr, effect->getLevel());
    // Long effects sound by themselves and shorter ones only on request: a total of 45 is silent
    // without a flag, a total of 60 is heard.
    if (total >= 60.0f || always || effect->playLostEffectSound) {
        if (GameClient* game = GameClient::instance())
            game->playGameSound(7, -1, -1);
    }
}

// ---------------------------------------------------------------- the kind's data

bool EntityClient::isGroundItem() const
{
    const DatabaseEntryType type = getEntryType();
    return type == DatabaseEntryType::Item || type == DatabaseEntryType::Money || type == DatabaseEntryType::QuestItem;
}

// Narrower than the test in readKindData, which also reads actor data for vendor entries of other
// types.
bool EntityClient::isActorKind() const
{
    return getEntryType() == DatabaseEntryType::MonsterType;
}

void EntityClient::readSentientKindData(PackedData& stream)
{
    // The slots come without their numbers, so the order of shownLocations decides which item goes
    // where. These items still need ShowOnBody to get a model.
    for (EquipedLocation location : shownLocations)
        setVisibleItem(int(location), stream.readInt(), false);
    power = stream.readInt();
    maxPower = stream.readInt();
}

void EntityClient::readActorKindData(PackedData& stream)
{
    moveSpeed = float(stream.readInt());
    npcEquipmentFull = stream.readBool();
    monsterRarity = stream.readInt();
    // Read beside the kept list, both keeping their storage: a list over the cap leaves the last good one.
    stream.readIntArray(offeredQuestsRead);
    if (refused(stream, offeredQuestsRead.count(), maxOfferedQuests, "offered quests"))
        return;
    // Swapping hands the old list's storage to the next read, so neither list has to allocate anew
    // while sizes stay similar.
    std::swap(offeredQuests, offeredQuestsRead);
    setNameSeed(stream.readUInt());
    level = stream.readInt();
    money = stream.readInt();
    happiness = stream.readInt();
    attackSpeed = stream.readInt();
    inCombat = stream.readBool();
}

// An item on the ground is drawn as if held: its own entry goes into the primary hand slot,
// forced, so it shows without ShowOnBody. hasGroundItemModel and getGroundItemScale read that
// slot.
void EntityClient::readGroundItemHand()
{
    setVisibleItem(int(EquipedLocation::HandPrimary), getEntryId(), true);
}

// Picks the layout by the entry's type, so the entry has to be set before this runs.
void EntityClient::readKindData(PackedData& stream)
{
    const DatabaseEntryType type = getEntryType();
    using T = DatabaseEntryType;
    // A class sends the sentient part alone; monster types and vendors send the actor part after
    // it. The vendor flag wins over the switch below, whatever the entry's type.
    if (type == T::Class || type == T::MonsterType || entryIsVendor) {
        readSentientKindData(stream);
        if (type == T::MonsterType || entryIsVendor)
            readActorKindData(stream);
        return;
    }
    switch (type) {
    case T::Item:
        itemRarity = stream.readInt();
        itemValue = stream.readInt();
        readGroundItemHand();
        return;
    case T::Money:
        moneyAmount = stream.readInt();
        // The value is not kept, but it must be read to reach the end of the record.
        stream.readInt();
        readGroundItemHand();
        return;
    case T::QuestItem: {
        const int owner = stream.readInt();
        stream.readInt();
        // The owner is looked up again on each read, and the archetype is cleared first so none is
        // left from an earlier owner.
        questItemOwner = owner == -1 ? nullptr : lookUp(owner);
        questItemOwnerArchetype = nullptr;
        if (questItemOwner) {
            // An area serves as its own archetype; other owners name theirs, and an empty name or
            // a missing database leaves it null.
            if (questItemOwner->getType() == T::Area) {
                questItemOwnerArchetype = questItemOwner;
            } else if (Database* database = Database::instance()) {
                const String& archetypeName = questItemOwner->getString("Archetype");
                questItemOwnerArchetype = archetypeName.empty() ? nullptr : database->getEntry(archetypeName);
            }
        }
        readGroundItemHand();
        return;
    }
    case T::Chest:
        // A chest sends two fields of its own and then falls through to the five lock and trap
        // fields it shares with doors.
        isUsableObject = stream.readBool();
        displayName = stream.readString();
        [[fallthrough]];
    case T::Door:
        isLocked = stream.readBool();
        lockPickChance = stream.readFloat();
        perceptionChance = stream.readFloat();
        trapEntryId = stream.readInt();
        disarmChance = stream.readFloat();
        return;
    case T::Projectile:
        linkActive = stream.readBool();
        firstLinkEntnum = stream.readInt(12);
        firstLinkTag = stream.readInt();
        secondLinkEntnum = stream.readInt(12);
        secondLinkTag = stream.readInt();
        height = stream.readFloat();
        return;
    default:
        // A gate has no entry type of its own here, so it is recognised by the flag load sets.
        // Other kinds reaching this point send nothing more.
        if (isGate) {
            gateDestination = readPosition(stream);
            if (WorldMap* map = WorldMap::instance()) {
                // Named once: every update of a gate asks, and the long name would allocate.
                static const DatabaseKey levelOffsetKey("TeleportLevelOffset");
                const DatabaseEntry* entry = getEntry();
                map->recordGatePosition(position, gateDestination.level, entry && entry->getBool(levelOffsetKey));
            }
        }
        return;
    }
}

// ---------------------------------------------------------------- the definition

void EntityClient::load(DatabaseEntry* entry)
{
    if (!entry)
        return;
    // Cleared up front because only the item case sets it again.
    isItem = false;
    const GameRules* rules = GameRules::instance();
    using T = DatabaseEntryType;
    switch (entry->getType()) {
    case T::MonsterType: {
        MonsterArchetype* foundArchetype = rules ? rules->findMonsterArchetype(entry->getString("Archetype")) : nullptr;
        MonsterType* foundType = rules ? rules->getMonsterTypeByEntryId(int(entry->getId())) : nullptr;
        archetype = foundArchetype;
        monsterType = foundType;
        // Both halves are needed: with either missing, none of the traits below are taken over.
        if (foundArchetype && foundType) {
            const MonsterArchetype& a = *foundArchetype;
            // Must come before the radius is set below: a change of class writes the class's
            // radius, which the archetype's then replaces.
            setDatabaseIndex(a.classIndex);
            isNpc = a.Npc;
            npcType = a.npcType;
            npcGhost = a.NpcGhost;
            npcRenegade = a.NpcRenegade;
            npcPrisoner = a.NpcPrisoner;
            npcZarnsCursed = a.NpcZarnsCursed;
            npcThief = a.NpcThief;
            givesQuests = a.GivesQuests;
            canBeRescued = a.CanBeRescued;
            canReceiveDelivery = a.CanReceiveDelivery;
            canGiveDelivery = a.CanGiveDelivery;
            canBeEscorted = a.CanBeEscorted;
            canRepairItems = a.CanRepairItems;
            inanimate = a.Inanimate;
            itemsCanChangeSkin = a.ItemsCanChangeSkin;
            randomNameFile = a.RandomNameFile;
            playerCanAttack = a.CanBeAttacked && a.CanPlayerAttack;
            radius = a.Radius;
            selectRadius = a.SelectRadius;
            hideFromMiniMap = a.HideFromMiniMap;
            npcTitle = foundType->NpcTitle;
            entryIsVendor = entry->getBool("Vendor");
            isGuardVendor = entry->getBool("GuardVendor");
            isGambler = entry->getBool("Gambler");
            talks = entry->getBool("Talks");
            // The monster type's own text file wins; the archetype's serves as the default.
            textFile = !foundType->TextFile.empty() ? foundType->TextFile : a.TextFile;
            // The old icons are given back first, so loading a second entry does not hold them
            // twice.
            release(questAvailableIcon);
            release(questCompletedIcon);
            shaderIfPresent("Textures/Icons/questAvailable.tga", ShaderKind::Interface, questAvailableIcon);
            shaderIfPresent("Textures/Icons/questCompleted.tga", ShaderKind::Interface, questCompletedIcon);
            precacheResource(a.OnSightSound);
            precacheResource(a.IdleSound);
            precacheSkillResources(a.Skill);
            precacheSkillResources(foundType->Skill);
            precacheResources(a.precache);
            precacheResources(foundType->precache);
        }
        level = 0;
        break;
    }
    case T::Class:
        // Without rules the index is 0, but setDatabaseIndex then finds no class either.
        setDatabaseIndex(rules ? rules->getClassIndex(entry->getName()) : 0);
        break;
    case T::Item:
        isItem = true;
        itemType = int32_t(itemTypeFromName(entry->getString("ItemType")));
        break;
    default:
        isStash = entry->getBool("Stash");
        isPlayerStash = entry->getBool("PlayerStash");
        isSharedStash = entry->getBool("SharedStash");
        isBookshelf = entry->getBool("Bookshelf");
        isPedestal = entry->getBool("Pedestal");
        isNpcList = entry->getBool("NpcList");
        isUsableObject = entry->getBool("UsableObject");
        isToggleUsableObject = entry->getBool("ToggleUsableObject");
        useOnlyWhenSolid = entry->getBool("UseOnlyWhenSolid");
        canAlwaysUseFromHelp = entry->getBool("CanAlwaysUseFromHelp");
        // The server makes a gate of an entry whose object type is Gate.
        isGate = entry->getBool("Gate") || entry->getString("ObjectType").compareNoCase("Gate") == 0;
        isTownGate = entry->getBool("TownGate");
        isLifeStone = entry->getBool("LifeStone");
        hideFromMiniMap = entry->getBool("HideFromMiniMap");
        hideFromWorldMap = entry->getBool("HideFromWorldMap");
        showAltHelp = entry->getBool("ShowAltHelp");
        playerCanAttack = entry->getBool("CanAttack");
        noDirectAttack = entry->getBool("NoDirectAttack");
        break;
    }

    const String& skinName = entry->getString("SkinName");
    if (!skinName.empty()) {
        release(skinHandle);
        acquireIfPresent(skinName, skinHandle);
    }
    iconHeight = entry->getFloat("IconHeight");
    // Zero means that neither class nor archetype gave a value: a class radius of 0.5 stays, while
    // 0 takes the entry's.
    if (radius == 0.0f)
        radius = entry->getFloat("Radius");
    if (selectRadius == 0.0f)
        selectRadius = entry->getFloat("SelectRadius");
    Array<float> size;
    entry->getFloatValues("SelectSize", size);
    // Both numbers are required; with fewer, the earlier size is kept.
    if (size.count() >= 2)
        selectSize = Vector2(size[0], size[1]);
    selectSizeMult = entry->getFloat("SelectSizeMult");
    // A missing value reads as 0, which as a factor would shrink the selection to nothing.
    if (selectSizeMult == 0.0f)
        selectSizeMult = 1.0f;
    showBlip = !entry->getBool("NoBlip");
    drawShadow = !entry->getBool("NoShadow");
    drawIcons = !entry->getBool("DontDrawIcons");
    const String& solidName = entry->getString("SolidType");
    if (!solidName.empty())
        setSolidType(solidName);
    fakeAttach = entry->getBool("FakeAttach");
    isSecret = entry->getBool("Secret");
    highlightOnHover = !entry->getBool("DontHighlight");
    alwaysBlocksSight = entry->getBool("BlocksSight");
    hideWhenOutOfSight = entry->getBool("HideWhenOutOfSight");
    if (entry->hasValue("MapShader")) {
        release(mapShader);
        shaderIfPresent(entry->getString("MapShader"), ShaderKind::Transparent, mapShader);
    }
    useMapShaderWhenSolid = entry->getBool("UseMapShaderWhenSolid");
    alwaysUseMapShader = entry->getBool("AlwaysUseMapShader");
    useDefaultMapShader = entry->getBool("UseDefaultMapShader");
    if (entry->getBool("DontAnimate"))
        freezeAnimation();
    turnSpeed = entry->getFloat("TurnSpeed");
}

void EntityClient::setDatabaseIndex(int index)
{
    // An unchanged index does nothing, so neither model nor radius is reset when the same class is
    // set again.
    if (index == classIndex)
        return;
    classIndex = index;
    const GameRules* rules = GameRules::instance();
    characterClass = rules ? rules->getClass(index) : nullptr;
    if (!characterClass)
        return;
    setModel(characterClass->ModelName);
    radius = characterClass->Radius;
}

void EntityClient::setVisibleItem(int location, int entryId, bool force)
{
    if (location < 0 || location >= visibleItemCount)
        return;
    VisibleItem& slot = visibleItems[location];
    // Updates repeat every slot, so an unchanged item ends here before any lookup or loading. A
    // different force value alone therefore has no effect.
    if (slot.entryId == entryId)
        return;
    slot.entryId = entryId;
    DatabaseEntry* entry = lookUp(entryId);
    // Some items repaint the body instead of adding a model. The key depends on sex, such as
    // SkinTextureNameMale.
    if (characterClass && itemsCanChangeSkin) {
        const int surface = characterClass->getEquipSurface(EquipedLocation(location));
        if (surface >= 0) {
            const String texture = entry ? entry->getString(String("SkinTextureName") + (isMale() ? "Male" : "Female"))
                                         : String();
            // The list grows only as far as needed: surface 4 in a list of 2 makes it 5 long, with
            // empty names in between.
            if (surface >= skinSurfaceTextures.count())
                skinSurfaceTextures.resize(size_t(surface) + 1);
            // An empty name puts the skin's own texture back.
            skinSurfaceTextures[size_t(surface)] = texture;
        }
    }
    if (!entry) {
        release(slot.model);
        slot.modelName.clear();
        slot.glowKind = 0;
        return;
    }
    // The first match decides, so an item marked both Unique and Artifact gets 6, not 7.
    slot.glowKind = entry->getBool("Unique")           ? 6
                    : !entry->getString("Set").empty() ? 5
                    : entry->getBool("Artifact")       ? 7
                    : entry->getBool("Legendary")      ? 8
                                                       : 0;
    const String& modelName = entry->getString("UseModelName");
    // A model needs a name, the right file type, and either the entry's permission or the caller's
    // force.
    const bool shown = !modelName.empty() && (entry->getBool("ShowOnBody") || force) &&
                       FileSystem::hasExtension(modelName, "mdl");
    // The old model goes even if the new item shows none, or the previous item would stay visible.
    release(slot.model);
    slot.modelName.clear();
    if (shown) {
        slot.modelName = modelName;
        acquireIfPresent(FileSystem::prependDirectory("Models", modelName), slot.model);
    }
    // Scale and tag are stored even when no model is shown.
    slot.scale = entry->getFloat("Scale");
    slot.tagName = entry->getString("TagName");
}

void EntityClient::copyVisibleItems(const EntityClient& other)
{
    for (int i = 0; i < visibleItemCount; ++i)
        visibleItems[i] = other.visibleItems[i];
}

// A location out of range yields one shared empty item, so the returned reference is always
// usable.
const VisibleItem& EntityClient::getVisibleItem(int location) const
{
    static const VisibleItem none;
    return location >= 0 && location < visibleItemCount ? visibleItems[location] : none;
}

void EntityClient::setNameSeed(uint32_t seed)
{
    if (seed == nameSeed)
        return;
    nameSeed = seed;
    // The name follows from file and seed, so it need not be sent as text.
    if (!randomNameFile.empty())
        if (NameGenerator* names = NameGenerator::instance())
            displayName = names->generateName(randomNameFile, seed);
    // Stream 3 is reseeded so that the picks below depend on the seed alone. The order of the
    // draws counts: taking the scale before the head would change both for the same seed.
    Random::seed(3, seed);
    if (archetype && archetype->HeadSurface != -1 && !archetype->randomHeadTexture.empty()) {
        const int pick = Random::getInt(int32_t(archetype->randomHeadTexture.count()), 3);
        const int surface = archetype->HeadSurface;
        if (pick >= 0 && surface >= 0) {
            if (surface >= skinSurfaceTextures.count())
                skinSurfaceTextures.resize(size_t(surface) + 1);
            skinSurfaceTextures[size_t(surface)] = archetype->randomHeadTexture[size_t(pick)];
        }
    }
    if (archetype && archetype->RandomScale)
        scaleMultiplier = Random::getFloatRange(archetype->MinRandomScale, archetype->MaxRandomScale, 3);
}

void EntityClient::precacheResource(const String& resourceName)
{
    if (resourceName.empty())
        return;
    ResourceHandle handle;
    acquireIfPresent(resourceName, handle);
    // The list keeps a copy and the local handle is given back below, so precachedResources holds
    // the resource until releaseResources.
    if (handle.getIndex() >= 0)
        precachedResources.push_back(handle);
    release(handle);
}

void EntityClient::precacheResources(const Array<String>& names)
{
    for (const String& resourceName : names)
        precacheResource(resourceName);
}

void EntityClient::precacheSkillResources(const Array<String>& skillNames)
{
    Database* database = Database::instance();
    if (!database)
        return;
    // An unknown skill name is passed over, and the rest are still loaded.
    for (const String& skillName : skillNames) {
        const DatabaseEntry* skill = database->getEntry(skillName);
        if (!skill)
            continue;
        precacheResource(skill->getString("ModelName"));
        precacheResource(skill->getString("ExplosionName"));
        Array<String> names;
        skill->getValues("precache", names);
        precacheResources(names);
    }
}

// ---------------------------------------------------------------- EntityBase's questions

float EntityClient::getScale() const
{
    // Each replica up the chain multiplies; the top one gives its own scale.
    float multiplier = scaleMultiplier;
    const EntityClient* top = this;
    GameClient* game = GameClient::instance();
    // Attached replicas ignore their own scale: multiplier 0.5 on a parent with scale 1.5 and
    // multiplier 2 gives 1.5 * 2 * 0.5 = 1.5. A parent not present ends the walk at the last one
    // found, and the depth limit bounds it.
    for (int depth = 0; depth < maxAttachDepth && game && top->attachParent != -1; ++depth) {
        const EntityClient* parent = game->getEntity(top->attachParent);
        if (!parent)
            break;
        top = parent;
        multiplier *= top->scaleMultiplier;
    }
    return top->scale * multiplier;
}

void EntityClient::refreshModel()
{
    if (modelHandleIndex == -1)
        return;
    ClientFrontEnd* front = ClientFrontEnd::instance();
    if (!front)
        return;
    const int before = model;
    // The index is kept in modelHandleIndex, so this can be called again when the name behind it
    // becomes known.
    setModel(front->getHandleName(modelHandleIndex));
    // Whether a replica blocks sight is its model's to say; the model often comes
    // after the replica, once its file's name has arrived.
    if (model != before)
        if (GameClient* game = GameClient::instance())
            game->onSightBlockerChanged(this);
}

// Follows the chain upward from the proposed parent. If 5 is to hang on 8, 8 hangs on 9 and 9 on
// 5, the walk arrives at 5 and reports a loop.
bool EntityClient::wouldAttachLoop(int parent) const
{
    if (parent == -1)
        return false;
    if (parent == entityNumber)
        return true;
    GameClient* game = GameClient::instance();
    ClientFrontEnd* front = ClientFrontEnd::instance();
    int number = parent;
    for (int depth = 0; depth < maxAttachDepth; ++depth) {
        const EntityClient* link = nullptr;
        // The player's replica is taken from the front end, not looked up by number in the client
        // game.
        if (front && front->getPlayer() && number == front->getPlayerEntnum())
            link = front->getPlayer();
        else if (game)
            link = game->getEntity(number);
        if (!link || link->attachParent == -1)
            return false;
        number = link->attachParent;
        if (number == entityNumber || link == this)
            return true;
    }
    // A chain deeper than the limit counts as a loop, so attachments stay within the depth
    // getScale walks.
    return true;
}

int EntityClient::loadModel(const String& path)
{
    ResourceHandle loaded;
    acquireIfPresent(path, loaded);
    if (loaded.getIndex() < 0) {
        logDeveloper("Model %s not found\n", path.c_str());
        return -1;
    }
    // The old model is released only after the new one was found, so a failed load leaves the old
    // reference in place.
    release(modelReference);
    modelReference = loaded;
    release(loaded);
    return modelReference.getIndex();
}

void EntityClient::unloadModel()
{
    // The model handle is cleared before the reference behind it is given back, so it does not
    // outlive the resource.
    setModelHandle(-1);
    release(modelReference);
}

// Attack speed is the one stat a replica gets from the server; every other stat answers 0.
int EntityClient::getStat(CharacterStat stat)
{
    return stat == CharacterStat::AttackSpeed ? attackSpeed : 0;
}

// Local animation waits while a server animation is marked as started or any effect freezes the
// body.
bool EntityClient::canAnimate() const
{
    if (serverAnimationStarted)
        return false;
    for (const StatusEffectClient* effect : statusEffects)
        if (effect->freezeAnim)
            return false;
    return true;
}

bool EntityClient::isLockable() const
{
    const DatabaseEntryType type = getEntryType();
    return type == DatabaseEntryType::Chest || type == DatabaseEntryType::Door;
}

// The archetype decides before the class, and male is the default with neither. setVisibleItem
// builds its texture key from this.
bool EntityClient::isMale() const
{
    if (archetype)
        return archetype->Male;
    if (characterClass)
        return characterClass->Male;
    return true;
}

bool EntityClient::canBeHurt() const
{
    return archetype ? archetype->CanBeHurt : true;
}

bool EntityClient::hasNoAttachments() const
{
    return archetype ? !archetype->hasAttachments : true;
}

bool EntityClient::hasGroundItemModel() const
{
    return isGroundItem() && !visibleItems[int(EquipedLocation::HandPrimary)].modelName.empty();
}

float EntityClient::getGroundItemScale() const
{
    return visibleItems[int(EquipedLocation::HandPrimary)].scale;
}

bool EntityClient::hasQuestId(int quest) const
{
    return offeredQuests.find(quest) != -1;
}

int EntityClient::getOfferedQuest(int index) const
{
    // An index past either end gives -1 instead of a quest.
    return index >= 0 && index < offeredQuests.count() ? offeredQuests[size_t(index)] : -1;
}

bool EntityClient::isInMask(const EntityBase& entity, int mask)
{
    // Each solid type is one bit of the mask: mask 10 holds bits 1 and 3, so types 1 and 3 pass.
    // The range test comes first because shifting by a negative amount or by 32 and more is
    // undefined.
    return entity.solid && entity.solidType >= 0 && entity.solidType < 32 && ((mask >> entity.solidType) & 1);
}

void EntityClient::addCollidingEntities(CollisionMap& map, float width, float boxHeight, int mask) const
{
    GameClient* game = GameClient::instance();
    if (!game)
        return;
    // The box is centred on this replica, so half of each side is the reach: a width of 4 takes in
    // offsets from -2 to 2.
    const float halfWidth = width * 0.5f;
    const float halfHeight = boxHeight * 0.5f;
    for (int number = 0; number < GameClient::maxEntities; ++number) {
        EntityClient* other = game->getEntity(number);
        if (!other || other == this || other->entityNumber == entityNumber || !isInMask(*other, mask))
            continue;
        if (other->position.level < 0)
            continue;
        const Vector2 offset = other->position - position;
        // Tests the other's centre, not its radius, so a large body whose centre lies outside the
        // box is left out.
        if (std::fabs(offset.x) > halfWidth || std::fabs(offset.y) > halfHeight)
            continue;
        map.addObstacle(other);
    }
}
