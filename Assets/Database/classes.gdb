// Quellmoor's character classes and attachments.
//
// A class that names another as its BaseClass must come after it: the name
// is matched only against classes already read. ClassBase holds what every
// class shares and is never a class of its own. The SkillTree and
// CombatEffect keys arrive with the skills and effects that they name.

ClassBase
{
    Type Class
    BaseOnly 1
    // Walking speed in grid cells per second; creatures take theirs from their archetype.
    BaseSpeed 4
    // Every character sets out with a satchel, so what it finds has somewhere
    // to go. It comes after the starting weapon, which finds no bag yet and
    // so goes into the hand.
    AutoStartItem BagSatchel
    // Three healing draughts, which go into the satchel: a careful new
    // character can mend between its first fights.
    AutoStartItem PotionHealing1
    AutoStartItem PotionHealing1
    AutoStartItem PotionHealing1

    // Derived values per attribute point.
    DamageMultPerStr 1
    CrushingBlowPerStr 0.05
    DefensePerDex 1.5
    AttackPerDex 2
    DeepWoundsPerDex 0.05
    MagicCrushingBlowPerDex 0.02
    HealthPerVit 5
    StaminaPerVit 2
    // Health regeneration is counted in hundredths of a point a second.
    HealthRegenPerVit 0.8
    PowerPerInt 2
    PowerRegenPerInt 0.04
    CriticalPerInt 0.05
    PerceptionPerInt 0.5
    PowerPerSpr 1
    HealthRegenPerSpr 1.6
    PowerRegenPerSpr 0.08
    ResistancePerSpr 0.5

    // A pool that refills on its own unless a class says otherwise.
    PowerGainOnHit 0
    PowerGainOnCriticalHit 0
    PowerGainOnCrushingBlow 0
    PowerGainOnDeepWounds 0
    PowerGainOnDamage 0
    PowerGainOnBlockOrParry 0
    PowerGainOnKill 0
    PowerRegenOutsideCombat 0
    CanRegenPower 1
    CanDrainPower 0
    MaxPowerOnLevelUp 1
    MaxPower -1
    PowerStart -1
    PowerRegen 1
    PowerName Power
    PowerColor RoyalBlue
    DecreasingPowerColor MidnightBlue
    PowerDirection 0
    PowerTimer 0
    PowerDecay 0
    SpecificMissTypePercent 0.2
    CombatPowerRegenMultiplier 0.5
    CombatHealthRegenMultiplier 0.25
    BasePowerRegen 1
    HealthPerLevel 8

    StrengthPerLevel 1
    DexterityPerLevel 1
    VitalityPerLevel 1
    IntelligencePerLevel 1
    SpiritPerLevel 1
    BaseStrength 10
    BaseDexterity 10
    BaseVitality 10
    BaseIntelligence 10
    BaseSpirit 10

    StaminaBase 40
    StaminaDrain 8
    StaminaRegen 6
    StaminaPauseTime 1.5

    // No model surface takes an item's skin until a class names one.
    SurfaceHead -1
    SurfaceNeck -1
    SurfaceShoulders -1
    SurfaceBack -1
    SurfaceChest -1
    SurfaceWrists -1
    SurfaceHands -1
    SurfaceWaist -1
    SurfaceLegs -1
    SurfaceFeet -1
    SurfaceRing1 -1
    SurfaceRing2 -1
    SurfaceJewelry1 -1
    SurfaceJewelry2 -1
    SurfaceHandPrimary -1
    SurfaceHandSecondary -1
    SurfaceRanged -1
    SurfaceNone -1

    Radius 0.4
    Scale 1
    Male 1
    PlayerChosenSkillTrees 0

    // Every class may drink healing draughts and wear cloth, a cape and a knife.
    ItemRequirement Health
    ItemRequirement ArmorCloth
    ItemRequirement Cape
    ItemRequirement WeaponDagger
}

// Front-line fighter. Resolve builds in battle and ebbs away outside it.
ClassWarden
{
    Base ClassBase
    Name Warden
    PlayerClass 1
    OfficialClass 1
    Desc "A shield-bearer of the marsh watch who grows steadier with every blow traded."
    ModelName Characters/warden.mdl
    PainSound Sounds/Characters/wardenPain.wav
    SurfaceChest 0
    SurfaceLegs 1
    SurfaceHandPrimary 2
    SurfaceHandSecondary 3

    PowerName Resolve
    PowerColor Crimson
    DecreasingPowerColor DarkRed
    MaxPower 100
    PowerStart 0
    PowerRegen 0
    CanRegenPower 0
    CanDrainPower 1
    MaxPowerOnLevelUp 0
    PowerRegenOutsideCombat -2
    PowerGainOnHit 3
    PowerGainOnCriticalHit 6
    PowerGainOnCrushingBlow 6
    PowerGainOnDeepWounds 4
    PowerGainOnDamage 2
    PowerGainOnBlockOrParry 4
    PowerGainOnKill 10
    BasePowerRegen 0

    HealthPerVit 6
    HealthPerLevel 12
    SpecificMissTypePercent 0.25
    BaseStrength 14
    BaseDexterity 10
    BaseVitality 14
    BaseIntelligence 6
    BaseSpirit 8
    StrengthPerLevel 2
    VitalityPerLevel 2
    IntelligencePerLevel 0
    StaminaBase 50
    Radius 0.45

    ItemRequirement ArmorLeather
    ItemRequirement ArmorMail
    ItemRequirement ArmorPlate
    ItemRequirement WeaponAxe
    ItemRequirement WeaponSword
    ItemRequirement WeaponSwordTwoHanded
    ItemRequirement WeaponMace
    ItemRequirement Shield
}

// Caster. Aether refills steadily and is spent on workings.
ClassSeer
{
    Base ClassBase
    Name Seer
    PlayerClass 1
    OfficialClass 1
    Desc "A reader of fen-lights who bends the mist into sight and fire."
    ModelName Characters/seer.mdl
    PainSound Sounds/Characters/seerPain.wav
    SurfaceChest 0
    SurfaceLegs 1
    SurfaceHandPrimary 2

    PowerName Aether
    PowerColor DeepSkyBlue
    DecreasingPowerColor DarkSlateBlue
    PowerPerInt 3
    PowerRegenPerInt 0.06
    // The base regeneration is the class's own: no flat amount on top, so
    // a drained bar takes some fifteen seconds to fill again.
    PowerRegen 0
    BasePowerRegen 2
    CombatPowerRegenMultiplier 0.6

    HealthPerVit 4
    HealthPerLevel 6
    SpecificMissTypePercent 0.15
    BaseStrength 6
    BaseDexterity 9
    BaseVitality 9
    BaseIntelligence 15
    BaseSpirit 13
    StrengthPerLevel 0
    IntelligencePerLevel 2
    SpiritPerLevel 2
    StaminaBase 35
    Male 0
    Radius 0.35

    ItemRequirement Mana
    ItemRequirement ArmorLeather
    ItemRequirement WeaponStaff
}

// A Warden of the reed paths: lighter armour, bow and speed. Counts as a
// Warden wherever a class's lineage matters, so it must follow ClassWarden.
ClassThornguard
{
    Base ClassWarden
    BaseClass ClassWarden
    Name Thornguard
    PlayerClass 1
    OfficialClass 1
    Desc "A warden who patrols the reed paths with a longbow and quick feet."
    ModelName Characters/thornguard.mdl
    PainSound Sounds/Characters/wardenPain.wav
    SurfaceRanged 4

    PowerGainOnHit 2
    PowerGainOnCriticalHit 8
    PowerGainOnBlockOrParry 2
    AttackPerDex 2.5
    DeepWoundsPerDex 0.08
    BaseStrength 10
    BaseDexterity 15
    BaseVitality 12
    BaseIntelligence 7
    BaseSpirit 8
    StrengthPerLevel 1
    DexterityPerLevel 2
    StaminaBase 55
    Radius 0.4

    ItemRequirement WeaponBow
}

// The class of every creature that is no character class of its own.
ClassMonsterGeneric
{
    Base ClassBase
    Name Creature
    Desc "A creature of the wilds."
    ModelName Characters/creature.mdl
    PainSound Sounds/Creatures/creaturePain.wav
    PowerName Vigour
    PowerRegen 1
    HealthPerLevel 10
}

// The town's fighting people (the warmaster who hands out the hunts): a
// creature that may also wear the leather the town is given.
ClassTownGuard
{
    Base ClassMonsterGeneric
    Name "Town guard"
    Desc "One of the town who keeps watch and sends out the hunts."

    ItemRequirement ArmorLeather
}

// Attachments. An attachment may list only earlier attachments as its
// random alternatives.

AttachmentReedLantern
{
    Type Attachment
    ModelName Props/reedLantern.mdl
    SkinName reedLantern
    TagName tag_hip
    Scale 1
}

AttachmentHoodMoss
{
    Type Attachment
    ModelName Props/hood.mdl
    SkinName hoodMoss
    TagName tag_head
    Scale 1
}

AttachmentHoodAsh
{
    Type Attachment
    Base AttachmentHoodMoss
    SkinName hoodAsh
}

AttachmentHoodPeat
{
    Type Attachment
    Base AttachmentHoodMoss
    SkinName hoodPeat
    Scale 1.05
}

// One of the three hoods, drawn anew for each wearer.
AttachmentHoodAny
{
    Type Attachment
    TagName tag_head
    Scale 1
    RandomAttachment AttachmentHoodMoss
    RandomAttachment AttachmentHoodAsh
    RandomAttachment AttachmentHoodPeat
}

AttachmentAntlersBog
{
    Type Attachment
    ModelName Props/antlers.mdl
    SkinName antlersBog
    TagName tag_head
    Scale 1.2
}
