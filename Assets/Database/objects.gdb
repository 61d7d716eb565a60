// Quellmoor's containers, traps and triggers: the chests of the moor and its
// barrows (plain, locked, trapped), the bodies town people leave, statues
// and gifts, the key that opens the common locks, the traps that guard
// chests and floors, and a lever that sets off what carries its name.
//
// A chest reads every key itself: one without ItemChance gives no loot.
// Names are translation keys (en.trn). An entry may name as its Base only an
// entry above it.

// ---------------------------------------------------------------------------
// Containers

// The base of every container, and the one the clients take as the default
// of a chest's record.
ChestBase
{
    Type Chest
    ObjectType Chest
    ModelName Objects/chest.mdl
    Radius 0.5
    Solid 1
    UsableObject 1
    TimedAction OpeningChest
    OpenTime -1
    FadeTime 0
}

// A plain chest of the wilds: a few random things, sometimes locked.
ChestPlain
{
    Base ChestBase
    Name "$$ChestPlainName$$"
    SpawnChance 1
    ItemChance 0.9
    MinItems 1
    MaxItems 3
    BasicKeyChance 0.15
    CanAttack 1
    MinHealth 4
    MaxHealth 6
    DamageNoiseRange 10
}

// An iron-bound chest that always wants the common key.
ChestLocked
{
    Base ChestBase
    Name "$$ChestLockedName$$"
    SpawnChance 0.4
    ItemChance 1
    MinItems 2
    MaxItems 4
    IncreasedMagicChance 20
    RequiresKey KeyBasic
}

// A barrow chest that is often trapped; a trapped one gives nothing when
// the trap is still on it.
ChestTrapped
{
    Base ChestBase
    Name "$$ChestTrappedName$$"
    SpawnChance 0.3
    MinLevel 2
    ItemChance 1
    MinItems 2
    MaxItems 5
    IncreasedMagicChance 40
    TrapChance 0.6
    AtLeastOneOrAboveRarity Common
}

// A sack of coin: only money.
ChestCoinSack
{
    Base ChestBase
    Name "$$ChestCoinSackName$$"
    SpawnChance 0.3
    ItemChance 1
    MinItems 1
    MaxItems 2
    GoldOnly 1
    ExtraMoney 20
    FadeTime 3
}

// The hidden chests a world keeps on its levels, one a level, better the
// deeper the level; never drawn at random.
ChestBonusNormal
{
    Base ChestBase
    Name "$$ChestBonusName$$"
    SpawnChance 0
    ItemChance 1
    MinItems 2
    MaxItems 4
    IncreasedMagicChance 30
    AtLeastOneOrAboveRarity Common
}

ChestBonusDecent
{
    Base ChestBonusNormal
    MinItems 3
    MaxItems 5
    IncreasedMagicChance 50
}

ChestBonusGood
{
    Base ChestBonusNormal
    MinItems 3
    MaxItems 6
    IncreasedMagicChance 80
    AtLeastOneOrAboveRarity Uncommon
}

ChestBonusGreat
{
    Base ChestBonusNormal
    MinItems 4
    MaxItems 7
    IncreasedMagicChance 120
    AtLeastOneOrAboveRarity Rare
}

// The rewards of a town destroyed by a player's covenant, a town saved or an
// allied victory, and a full victory.
ChestRewardSmall
{
    Base ChestBonusNormal
    Name "$$ChestRewardName$$"
    MinItems 3
    MaxItems 5
    IncreasedMagicChance 60
}

ChestRewardMedium
{
    Base ChestRewardSmall
    MinItems 4
    MaxItems 7
    IncreasedMagicChance 100
    AtLeastOneOrAboveRarity Uncommon
}

ChestRewardLarge
{
    Base ChestRewardSmall
    MinItems 6
    MaxItems 10
    IncreasedMagicChance 150
    AtLeastOneOrAboveRarity Rare
}

// The bodies town people leave; they hold what the person carried.
ChestDeadBodyUniqueMale
{
    Base ChestBase
    TimedAction OpeningDeadBody
    OpenTime 1
    Solid 0
    FadeTime 5
}

ChestDeadBodyUniqueFemale
{
    Base ChestDeadBodyUniqueMale
}

// A player's statue in the town square.
ChestStatueMale
{
    Base ChestBase
    UsableObject 0
    Solid 1
}

ChestStatueFemale
{
    Base ChestStatueMale
}

// A town person's gift to a friend.
ChestPersonalGift
{
    Base ChestBase
    ItemChance 1
    MinItems 1
    MaxItems 1
    IncreasedMagicChance 60
    OpenTime 0
}
// What a fallen hero carried, left where its killer waits.
ChestFallenHero
{
    Base ChestBase
    ItemChance 1
    MinItems 1
    MaxItems 3
    OpenTime 0
}

// ---------------------------------------------------------------------------
// Keys

KeyBasic
{
    Type Item
    Name "$$ItemKeyBasic$$"
    Desc "$$ItemKeyBasicDesc$$"
    ItemType Other
    ItemRequirement None
    ItemTimer None
    KeyName KeyBasic
    MaxStack 1
    ItemLevel 1
    BaseValue 5
    ValueMult 1
    SpawnChance 0
}

// ---------------------------------------------------------------------------
// Traps: the skill a trap works through, then the traps.

SkillTrapNeedle
{
    Base SkillCommon
    Name "$$SkillTrapNeedle$$"
    BaseName "$$SkillTrapNeedle$$"
    Desc "$$SkillTrapNeedleDesc$$"
    SkillType Debuff
    StatusEffect StatusEffectBasicPoison
    MaxRange 0
    MaxSkillLevel 1
}

// The base of every trap, and the default of a ground trap's record.
TrapBase
{
    Type Trap
    ObjectType Trap
    ModelName Effects/poisonExplosion.mdl
    HideModel 1
    Solid 0
    SpawnChance 0
    TriggerChance 1
    CanBeDisarmed 1
    ThinkTime 0.5
    TriggerDistance 1
    MaxTouchTime 0.5
    GroundTrapDelayMult 1
}

// A poisoned needle in a lock or under a flagstone.
TrapNeedle
{
    Base TrapBase
    Name "$$TrapNeedleName$$"
    SpawnChance 1
    MinLevel 1
    MaxLevel 105
    Skill SkillTrapNeedle
    TriggerChance 0.7
    DudChance 0.1
    ShortDelayMin 0
    ShortDelayMax 0.3
    LongDelayChance 0.2
    LongDelayMin 1
    LongDelayMax 2
    TriggerSound Sounds/Objects/trapClick.ogg
    TrapSound Sounds/Objects/trapNeedle.ogg
    DisarmSound Sounds/Objects/trapDisarmed.ogg
    TrapEffect Effects/poisonExplosion
}

// A plate that rings a bell and wakes everything around; it rings every
// time, cannot be disarmed and is only laid in floors.
TrapAlarmPlate
{
    Base TrapBase
    Name "$$TrapAlarmPlateName$$"
    SpawnChance 0.5
    MinLevel 2
    MaxLevel 105
    NotAllowedOnObjects 1
    MultipleTriggers 1
    CanBeDisarmed 0
    TriggerChance 1
    AlarmChance 1
    AlarmRange 16
    AlarmSound Sounds/Objects/trapAlarm.ogg
    ThinkTime 1
}

// A gust from a crack in the peat: it blows out the torches around it.
SkillTrapGust
{
    Base SkillCommon
    Name "$$SkillTrapGust$$"
    BaseName "$$SkillTrapGust$$"
    Desc "$$SkillTrapGustDesc$$"
    SkillType Simple
    WindDistance 6
    WindPower 40
    MaxSkillLevel 1
}

// A vent under the moss that gusts when stepped on; it gusts again and
// again and cannot be disarmed.
TrapGustVent
{
    Base TrapBase
    Name "$$TrapGustVentName$$"
    SpawnChance 0.3
    MinLevel 1
    MaxLevel 105
    NotAllowedOnObjects 1
    MultipleTriggers 1
    CanBeDisarmed 0
    Skill SkillTrapGust
    TriggerChance 0.8
    ShortDelayMin 0
    ShortDelayMax 0.2
    TrapSound Sounds/Objects/trapGust.ogg
    ThinkTime 2
}

// ---------------------------------------------------------------------------
// Hazards

// Burning ground: a fire source that now and then catches the ground beside
// it and goes out when cold strikes it.
HazardEmberPatch
{
    SourceType Fire
    SourceStrength 2
    Flammable 1
    SpreadChance 0.15
    SpreadTime 4
    SpreadFadeIn 0.5
    SpreadScaleIn 0.5
    SpreadMoveTime 0
    DamageResponseType Cold
    DamageResponseDestroy 1
    FadeTime 1
}

ObjectEmberPatch
{
    Type Object
    ObjectType Normal
    Name "$$ObjectEmberPatchName$$"
    ModelName Effects/fireExplosion.mdl
    Radius 0.4
    Solid 0
    Hazard HazardEmberPatch
    MaxLife 12
}

// ---------------------------------------------------------------------------
// Triggers

// A lever by the barrow doors: pulled once, it opens what carries its name.
// Unnamed, it picks a chest or door nearby when a player first comes close
// and locks it with its own name.
ObjectTriggerLever
{
    Type Object
    ObjectType Trigger
    Name "$$TriggerLeverName$$"
    ModelName Props/reedLantern.mdl
    Radius 0.4
    Solid 1
    UsableObject 1
    RandomTriggerDistance 8
    CanMonsterUse 0
}

// ---------------------------------------------------------------------------
// Where they appear: every wild area draws chests and floor traps from here.

AreaWildBaseObjects overrides AreaWildBase
{
    ChestChancePerBlock 0.3
    MinChestsPerBlock 1
    MaxChestsPerBlock 1
    TrapChancePerBlock 0.2
    MinTrapsPerBlock 1
    MaxTrapsPerBlock 1
    ChestSpawn ChestPlain
    ChestSpawn ChestLocked
    ChestSpawn ChestTrapped
    ChestSpawn ChestCoinSack
    TrapSpawn TrapNeedle
    TrapSpawn TrapAlarmPlate
    TrapSpawn TrapGustVent
}
