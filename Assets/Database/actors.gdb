// The town's people and what a new character starts with: townsfolk
// archetypes with names drawn from the name chains, their monster types,
// and the starting weapon of every playable class.

// ---------------------------------------------------------------------------
// A new character of these classes starts with a crude weapon its class may use.

ClassWardenStart overrides ClassWarden
{
    StartingWeapon 1
}

ClassSeerStart overrides ClassSeer
{
    StartingWeapon 1
}

ClassThornguardStart overrides ClassThornguard
{
    StartingWeapon 1
}

// The peat trader answers to a name of the town.
ArchetypePeatTraderNames overrides ArchetypePeatTrader
{
    RandomNameFile female.txt
}

// ---------------------------------------------------------------------------
// Townsfolk: people of the moor town who go about their business, never
// fight and cannot be struck by a player.

ArchetypeTownsfolk
{
    Base ArchetypeBase
    ArchetypeName Townsfolk
    ModelName Characters/townsfolk.mdl
    FactionName Townsfolk
    RandomNameFile male.txt
    IdleSound Sounds/Characters/townsfolkHum.wav
    PainSound Sounds/Characters/townsfolkPain.wav
    BaseSpeed 2
    InitChance 0.1
    SpawnChance 0.1
    XpMult 0
    ScoreForKill 0
    Npc 1
    BehaviorStack BehaviorStackTownNpc
    NpcType Normal
    CanBeSpawned 0
    CanPlayerAttack 0
    CanBeHurt 0
    StartActive 1
    NoLoot 1
    Attachment AttachmentHoodAny
    MinPersonalities 1
    MaxPersonalities 2
    Male 1
}

// The apothecary of the town: mends wounds and sells draughts.
ArchetypeApothecary
{
    Base ArchetypeTownsfolk
    ArchetypeName Apothecary
    RandomNameFile female.txt
    NpcType Apothecary
    GivesQuests 1
    CanReceiveDelivery 1
    Attachment AttachmentReedLantern
    LightIntensity 0.4
    LightColor Wheat
    Male 0
}

MonsterTownsfolk
{
    Type MonsterType
    Solid 1
    Archetype ArchetypeTownsfolk
    Name "Townsperson"
    PluralName "Townsfolk"
    Rarity Normal
    Level 1
    MinLevel 1
    MaxLevel 12
    Scale 1
    FactionName Townsfolk
}

MonsterApothecary
{
    Type MonsterType
    Solid 1
    Archetype ArchetypeApothecary
    Name "Apothecary"
    PluralName "Apothecaries"
    Rarity Normal
    Level 1
    MinLevel 1
    MaxLevel 12
    Scale 1
    NpcTitle "Apothecary"
    FactionName Townsfolk
}

// ---------------------------------------------------------------------------
// A town person in a fight a player started carries this mark until no
// player is left among its foes.

StatusEffectNpcFight
{
    Base StatusEffectCommon
    Name "$$EffectNpcFight$$"
    GroupName NpcFight
    EffectType OnlyOneKeepOld
    Forever 1
    Public 0
    Hide 1
}
