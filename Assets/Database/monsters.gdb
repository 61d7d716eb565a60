// Quellmoor's creatures and townsfolk: how monsters grow with their level,
// the archetypes they share and the monster types that spawn.
//
// An entry may name as its Base only an entry above it. Archetypes name their
// Class by the class's entry name (classes.gdb); monster types name their
// Archetype by its exact entry name.

// ---------------------------------------------------------------------------
// Growth with level. "MonsterAttributes" + the class's entry name without
// "Class"; a class without its own entry uses MonsterAttributesNpcBase.

MonsterAttributesNpcBase
{
    BaseStrength 8
    BaseDexterity 8
    BaseVitality 10
    BaseIntelligence 6
    BaseSpirit 6
    StrengthPerLevel 1.5
    DexterityPerLevel 1.25
    VitalityPerLevel 2
    IntelligencePerLevel 0.75
    SpiritPerLevel 0.75
    MinDamage 2
    MaxDamage 4
    MinDamagePerLevel 0.8
    MaxDamagePerLevel 1.4
    BaseArmor 5
    ArmorPerLevel 3
    BaseResistance 2
    ResistancePerLevel 1.5
}

// ClassMonsterGeneric: the wild creatures start frailer than townsfolk, so
// that a new character beats the first of them beside the town, and grow
// faster with their level, in thicker hides. A new character strikes once
// in its weapon's time and meets the creatures by the town two or three at
// a time: at level 1 they bite for 1 to 2, wear thin hides and tire soon;
// the steeper growth brings them to where they stood before by level 11.
MonsterAttributesMonsterGeneric
{
    Base MonsterAttributesNpcBase
    BaseStrength 10
    BaseVitality 4
    StrengthPerLevel 1.75
    VitalityPerLevel 2.8
    MinDamage 1
    MaxDamage 2
    MinDamagePerLevel 1.1
    MaxDamagePerLevel 1.8
    BaseArmor 4
    ArmorPerLevel 3.9
}

// ---------------------------------------------------------------------------
// Behaviours. An archetype names its stack; the stack lists the behaviours in
// priority order, the first asked first. A behaviour is tuned by the entry its
// archetype names under "<Behaviour>Data", else by "BehaviorDataDefault<Behaviour>".

BehaviorStackMonster
{
    Type BehaviorStack
    Behavior Melee
    Behavior ReturnHome
    Behavior Idle
    Behavior Sleep
}

// Keeps its enemy between its firing ranges: steps back from a close one,
// shoots, closes in on a far one, and bites when cornered.
BehaviorStackRangedMonster
{
    Type BehaviorStack
    Behavior Retreat
    Behavior Ranged
    Behavior Approach
    Behavior Melee
    Behavior ReturnHome
    Behavior Idle
    Behavior Sleep
}

// A pack creature: fights, warps back to a player who leads it once it falls
// far behind, keeps up with its pack leader, goes home, idles.
BehaviorStackPack
{
    Type BehaviorStack
    Behavior Melee
    Behavior TeleportToLeader
    Behavior FollowLeader
    Behavior ReturnHome
    Behavior Idle
    Behavior Sleep
}

// Keeps its enemy between its firing ranges as the ranged monsters do, and
// keeps up with the creature it drifts with.
BehaviorStackRangedFollower
{
    Type BehaviorStack
    Behavior Retreat
    Behavior Ranged
    Behavior Approach
    Behavior Melee
    Behavior TeleportToLeader
    Behavior FollowLeader
    Behavior ReturnHome
    Behavior Idle
    Behavior Sleep
}

// Pounces at an enemy a few steps away, and otherwise fights as a monster
// does. It calls nothing out of the bog: with a second creature at its side
// it beats a new character in half the fights.
BehaviorStackBogWalker
{
    Type BehaviorStack
    Behavior Jump
    Behavior Melee
    Behavior ReturnHome
    Behavior Idle
    Behavior Sleep
}

// An errand (a visit, a day's work, gossip) comes before going home: the
// houses stand further apart than the reach of home.
BehaviorStackTownNpc
{
    Type BehaviorStack
    Behavior Activity
    Behavior ReturnHome
    Behavior Idle
    Behavior Sleep
}

// Idle while a player is as near as wakes a creature; no idle calls yet.
BehaviorDataDefaultIdle
{
    Type BehaviorData
    MinIdleThinkTime 2
    MaxIdleThinkTime 4
    MinIdleSoundTime 8
    MaxIdleSoundTime 15
    MinStayStillTime 3
    MaxStayStillTime 6
    IdleSoundChance 0
    IdleSoundAnswerChance 0
    IdleDistance 30
    MinSoundDistance 15
    MaxSoundDistance 30
}

// A follower starts after its leader beyond MaxRange and stops within MaxOptimalRange.
BehaviorDataDefaultFollowLeader
{
    Type BehaviorData
    MaxRange 6
    MaxOptimalRange 3
}

// A follower this far behind the player who leads it warps to within MaxOptimalRange.
BehaviorDataDefaultTeleportToLeader
{
    Type BehaviorData
    MaxRange 25
    MaxOptimalRange 3
}

BehaviorDataShamblerJump
{
    Type BehaviorData
    MinRange 3
    MaxRange 6
    AttemptTime 6
    AttemptChance 0.5
}

BehaviorDataWispRetreat
{
    Type BehaviorData
    MinRange 2.5
    RetreatDistance 5
    RetreatTime 3
    OnHit 0
}

BehaviorDataWispApproach
{
    Type BehaviorData
    MaxRange 5
    MaxOptimalRange 4
}

// ---------------------------------------------------------------------------
// Archetypes. ArchetypeBase holds what every creature and townsperson shares
// and is never an archetype of its own.
//
// Speeds are world units (one grid cell) per second: a level is 256 cells
// across. A creature wakes when a player comes within IdleDistance, well
// before the player is inside its aggression range.

// The combat music every monster names: each blow, miss and kill raises its
// intensity, which falls away over a few seconds once the fighting stops.
MusicCombat
{
    Type Music
    Music "Sounds/Music/combat.ogg"
    IntensityMult 1
    MissedIntensity 4
    PainIntensity 6
    MissIntensity 3
    HitIntensity 5
    KillIntensity 10
    KilledIntensity 20
    EnemySkillUseIntensity 4
    IntensityDecreasePerSecond 2
    IntensityDiffToChange 10
    MaxIntensity 40
    MinVolumeIntensity 2
    MaxVolumeIntensity 20
}

ArchetypeBase
{
    Type MonsterArchetype
    BaseOnly 1
    Music MusicCombat
    Class ClassMonsterGeneric
    BaseAggressionRange 8
    BaseHidingAggressionRange 4
    BaseSpeed 3
    MinSprintSpeed 4
    MaxSprintSpeed 5
    IdleDistance 30
    InitChance 1
    SpawnChance 1
    AttackTime 1.5
    AttackTimeSpread 0.15
    SensesTime 0.5
    HearingTime 1
    HealingHateMult 1
    XpMult 1
    ScoreForKill 10
    ArmorMult 1
    DefenseMult 1
    AttackMult 1
    HealthMult 1
    StartingMoneyMult 1
    HitDurabilityMult 1
    GuardValueMult 1
    Alpha 1
    Scale 1
    Radius 0.4
    SelectRadius 0.5
    MaxLookAtDistance 6
    LightColor Black
    CanTurn 1
    CanMove 1
    CanBeSpawned 1
    CanBeAttacked 1
    CanPlayerAttack 1
    CanBeSelected 1
    CanBeHurt 1
    CanBeCriticallyHit 1
    CanGetDeepWounds 1
    CanBeStunned 1
    CanLifeBeStolen 1
    DeathFadeTime 4
    MoraleBase 50
    MoraleMin 0
    MoraleMax 100
    MoraleChangePerSec 1
    MoraleChangeOnHit -2
    MoraleChangeWhenHurt -5
    MoraleChangeWhenHurtNoEnemy -10
    PainNoiseRange 5
    BehaviorStack BehaviorStackMonster
    // A chase of a fleeing foe is given up after this many seconds.
    ChaseTime 10
    SprintChance 0.25
}

// Lean moor hounds that hunt in packs; the leader calls the rest.
ArchetypeFenHound
{
    Base ArchetypeBase
    ArchetypeName FenHound
    ModelName Monsters/fenHound.mdl
    FactionName Wilds
    OnSightSound Sounds/Creatures/fenHoundBark.wav
    IdleSound Sounds/Creatures/fenHoundPant.wav
    PainSound Sounds/Creatures/fenHoundYelp.wav
    BaseSpeed 5
    MinSprintSpeed 6
    MaxSprintSpeed 7
    BaseAggressionRange 10
    InitChance 1.2
    SpawnChance 1.5
    // Lean and quick to tire: a pack wins by numbers, not by any one hound.
    AttackTime 1.6
    HealthMult 0.6
    XpMult 0.9
    Scale 0.9
    Radius 0.35
    SelectRadius 0.45
    BaseResistanceCold 10
    BaseResistancePoison 5
    DamagePercentPhysical 1
    // They hunt in pairs, so that a new character that takes on one pair at
    // a time wins most fights beside the town.
    Follower ArchetypeFenHound
    MaxFollowers 1
    FollowerRange 6
    // The pair keeps together: the follower runs after its leader.
    BehaviorStack BehaviorStackPack
    CanBeEaten 1
    CanBeGuard 1
    Male 1
    MoraleChangeWhenDamagedFire -30
    MoraleSourceType Hazard
    MoraleSourceHazardType Fire
    MoraleSourceChange -15
    MoraleSourceRange 5
    AttackSoundNormalHit Sounds/Creatures/fenHoundBite.wav
    AttackSoundNormalMiss Sounds/Creatures/fenHoundSnap.wav
}

// Peat-soaked walkers risen from the bog; slow, tough and given to spells
// more often as they weaken.
ArchetypeMireShambler
{
    Base ArchetypeBase
    ArchetypeName MireShambler
    ModelName Monsters/mireShambler.mdl
    FactionName Drowned
    OnSightSound Sounds/Creatures/mireShamblerMoan.wav
    IdleSound Sounds/Creatures/mireShamblerGurgle.wav
    PainSound Sounds/Creatures/mireShamblerGroan.wav
    BaseSpeed 2
    MinSprintSpeed 2
    MaxSprintSpeed 3
    InitChance 0.8
    SpawnChance 1
    AttackTime 2.2
    AttackTimeSpread 0.25
    XpMult 1.3
    Scale 1.15
    Radius 0.5
    SelectRadius 0.6
    ArmorMult 1.3
    HealthMult 1.4
    BaseResistancePhysical 5
    BaseResistancePoison 40
    BaseResistanceFire -15
    DamagePercentPhysical 0.8
    DamagePercentPoison 0.2
    MinSkillWaitFullHealth 6
    MaxSkillWaitFullHealth 10
    MinSkillWaitLowHealth 2
    MaxSkillWaitLowHealth 4
    LowHealthPercent 0.4
    Follower ArchetypeMarshWisp
    MaxFollowers 2
    FollowerRange 8
    BehaviorStack BehaviorStackBogWalker
    JumpData BehaviorDataShamblerJump
    CanBeRaised 1
    CanBeBoss 1
    CanBeQuestGoal 1
    CanBeStunned 0
    MoraleBase 80
    MoraleChangeOnHit 0
    HideChance 0.2
    HiddenWhenDead 0
    AttackSoundNormalHit Sounds/Creatures/mireShamblerSlam.wav
    AttackSoundCrushingBlow Sounds/Creatures/mireShamblerCrush.wav
}

// Drifting marsh lights that lure travellers off the path; they glow and fly.
ArchetypeMarshWisp
{
    Base ArchetypeBase
    ArchetypeName MarshWisp
    ModelName Monsters/marshWisp.mdl
    FactionName Wilds
    OnSightSound Sounds/Creatures/marshWispChime.wav
    IdleSound Sounds/Creatures/marshWispHum.wav
    PainSound Sounds/Creatures/marshWispCrackle.wav
    BaseSpeed 3
    MinSprintSpeed 5
    MaxSprintSpeed 6
    InitChance 0.6
    SpawnChance 0.7
    AttackTime 1.8
    XpMult 1.1
    Scale 0.6
    Radius 0.25
    SelectRadius 0.4
    Alpha 0.7
    CanFly 1
    LightIntensity 0.8
    LightColor PaleGreen
    RandomColor 1
    RandomColorMin Aquamarine
    RandomColorMax YellowGreen
    BaseResistanceLightning 30
    BaseResistanceMagic 20
    DamagePercentLightning 0.6
    DamagePercentMagic 0.4
    CanBeStunned 0
    CanGetDeepWounds 0
    CanBeEaten 0
    DeathFadeTime 1
    AttackSoundNormalHit Sounds/Creatures/marshWispZap.wav
    BehaviorStack BehaviorStackRangedFollower
    RetreatData BehaviorDataWispRetreat
    ApproachData BehaviorDataWispApproach
    MinFireRange 2
    MaxFireRange 5
    ProjName ProjectileWispSpark
    ProjDamage 3
    ProjAttackSpeed 1.8
}

// A trader of peat, lamp oil and oddments; keeps a stall in town.
ArchetypePeatTrader
{
    Base ArchetypeBase
    ArchetypeName PeatTrader
    ModelName Characters/townsfolk.mdl
    FactionName Townsfolk
    IdleSound Sounds/Characters/traderHum.wav
    PainSound Sounds/Characters/townsfolkPain.wav
    BaseSpeed 2
    InitChance 0.1
    SpawnChance 0.1
    XpMult 0
    ScoreForKill 0
    Npc 1
    BehaviorStack BehaviorStackTownNpc
    NpcType VendorBasic
    GivesQuests 1
    CanReceiveDelivery 1
    CanGiveDelivery 1
    CanRepairItems 1
    CanBeSpawned 0
    CanPlayerAttack 0
    CanBeHurt 0
    StartActive 1
    Attachment AttachmentHoodAny
    Attachment AttachmentReedLantern
    LightIntensity 0.4
    LightColor Wheat
    NpcChat NpcChatGreetingNewcomer
    NpcChat NpcChatGreetingSeasoned
    NpcChat NpcChatGreetingRespected
    NpcChat NpcChatRainRemark
    IntroText "$$PeatTraderIntro$$"
    MinPersonalities 1
    MaxPersonalities 2
    DonationRewardChance 0.25
    DonationRewardChanceSuccessMult 1.5
    Male 0
}

// ---------------------------------------------------------------------------
// Monster types. Every type sets its Rarity; a Unique names its ordinary
// version as its Base.
// A wild level draws its monster types only from the Normal ones whose level
// range fits it, so each archetype keeps a Normal type for the low levels;
// a type of any other Rarity never becomes a level's type.
// The wild creatures set CountAsKill: their deaths count in the players'
// kill statistics; the townsfolk's do not.

MonsterFenHoundWhelp
{
    Type MonsterType
    CountAsKill 1
    Solid 1
    Archetype ArchetypeFenHound
    Name "Fen Hound Whelp"
    PluralName "Fen Hound Whelps"
    Rarity Normal
    MinLevel 1
    MaxLevel 4
    Scale 0.75
}

MonsterFenHound
{
    Type MonsterType
    CountAsKill 1
    Solid 1
    Archetype ArchetypeFenHound
    Name "Fen Hound"
    PluralName "Fen Hounds"
    Rarity Normal
    MinLevel 3
    MaxLevel 9
    Scale 0.9
}

MonsterFenHoundPackmother
{
    Type MonsterType
    CountAsKill 1
    Solid 1
    Archetype ArchetypeFenHound
    Name "Fen Hound Packmother"
    PluralName "Fen Hound Packmothers"
    Rarity Uncommon
    MinLevel 7
    MaxLevel 12
    Scale 1.1
    SpawnChance 0.4
    BaseResistanceCold 20
}

MonsterMireShambler
{
    Type MonsterType
    CountAsKill 1
    Solid 1
    Archetype ArchetypeMireShambler
    Name "Mire Shambler"
    PluralName "Mire Shamblers"
    Rarity Normal
    MinLevel 2
    MaxLevel 8
    Scale 1.15
    UniqueVersion MonsterGorrowTheSunken
}

MonsterMireShamblerElder
{
    Type MonsterType
    CountAsKill 1
    Solid 1
    Archetype ArchetypeMireShambler
    Name "Elder Mire Shambler"
    PluralName "Elder Mire Shamblers"
    Rarity Rare
    MinLevel 7
    MaxLevel 12
    Scale 1.3
    SpawnChance 0.3
    BaseResistancePoison 60
}

// The unique inherits its base's UniqueVersion list; nothing asks a unique
// for unique versions of its own.
MonsterGorrowTheSunken
{
    Base MonsterMireShambler
    Name "Gorrow the Sunken"
    PluralName "Gorrow the Sunken"
    Rarity Unique
    Level 10
    Scale 1.5
    LightIntensity 0.3
    LightColor DarkSeaGreen
    BaseResistancePhysical 15
}

MonsterMarshWisp
{
    Type MonsterType
    CountAsKill 1
    Solid 1
    Archetype ArchetypeMarshWisp
    Name "Marsh Wisp"
    PluralName "Marsh Wisps"
    Rarity Normal
    MinLevel 1
    MaxLevel 10
    Scale 0.6
}

MonsterMarshWispBright
{
    Type MonsterType
    CountAsKill 1
    Solid 1
    Archetype ArchetypeMarshWisp
    Name "Bright Wisp"
    PluralName "Bright Wisps"
    Rarity Uncommon
    MinLevel 5
    MaxLevel 12
    Scale 0.7
    LightIntensity 1.2
    LightColor LightYellow
}

MonsterPeatTrader
{
    Type MonsterType
    // The quest mark or covenant banner floats above the head.
    IconHeight 3.2
    Solid 1
    Archetype ArchetypePeatTrader
    Name "Peat Trader"
    PluralName "Peat Traders"
    Rarity Normal
    Level 1
    Scale 1
    Vendor 1
    // The stall: potions and bread that never run out on the first shelves,
    // and on the others weapons and armour made for the customers' level,
    // one shelf changing every minute and a half while nobody looks.
    ItemChangeTime 90
    MagicChance 0
    MinSpread 1
    MaxSpread 1
    AboveLevelChance 0.1
    AboveLevelSpread 1
    MaxItemGenerationTries 20
    AllowWeapons 1
    AllowArmor 1
    // Keeps the town stall at every world difficulty.
    DifficultyLevel -1
    NpcTitle "Peat Trader"
    FactionName Townsfolk
    MinPersonalities 1
    MaxPersonalities 2
}

// The default state actors are sent against: an archetype that a level
// draws almost never, and its one type.
ArchetypeBaseline
{
    Base ArchetypeFenHound
    ArchetypeName Baseline
    SpawnChance 0.001
}

MonsterOrc1
{
    Type MonsterType
    CountAsKill 1
    Solid 1
    Archetype ArchetypeBaseline
    Name "Fen Hound"
    PluralName "Fen Hounds"
    Rarity Common
    MinLevel 1
    MaxLevel 1
}
