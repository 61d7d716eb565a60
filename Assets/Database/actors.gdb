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
    IntroText TownsfolkIntro
    NpcChat NpcChatGreetingNewcomer
    NpcChat NpcChatGreetingSeasoned
    NpcChat NpcChatMoorLore
    NpcChat NpcChatRainRemark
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
    // The quest mark or covenant banner floats above the head.
    IconHeight 3.2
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
    // The quest mark or covenant banner floats above the head.
    IconHeight 3.2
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

// ---------------------------------------------------------------------------
// The town's roles and its ordinary people. The warmaster hands out the
// hunts, the steward keeps the town's purse; townsmen and townswomen live
// in the houses of the town's middle blocks and go about their day.

ArchetypeWarmaster
{
    Base ArchetypeTownsfolk
    ArchetypeName Warmaster
    // Wears leather as well as cloth.
    Class ClassTownGuard
    NpcType Warmaster
    GivesQuests 1
    IntroText WarmasterIntro
    NpcChat NpcChatGreetingRespected
}

ArchetypeSteward
{
    Base ArchetypeTownsfolk
    ArchetypeName Steward
    RandomNameFile female.txt
    NpcType Steward
    GivesQuests 1
    IntroText StewardIntro
    NpcChat NpcChatGreetingRespected
    Male 0
}

ArchetypeTownsman
{
    Base ArchetypeTownsfolk
    ArchetypeName Townsman
}

ArchetypeTownswoman
{
    Base ArchetypeTownsman
    ArchetypeName Townswoman
    RandomNameFile female.txt
    Male 0
}

MonsterWarmaster
{
    Base MonsterTownsfolk
    Archetype ArchetypeWarmaster
    Name "Warmaster"
    PluralName "Warmasters"
    NpcTitle "Warmaster"
}

MonsterSteward
{
    Base MonsterTownsfolk
    Archetype ArchetypeSteward
    Name "Steward"
    PluralName "Stewards"
    NpcTitle "Steward"
}

MonsterTownsman
{
    Base MonsterTownsfolk
    Archetype ArchetypeTownsman
    Name "Townsman"
    PluralName "Townsmen"
}

MonsterTownswoman
{
    Base MonsterTownsfolk
    Archetype ArchetypeTownswoman
    Name "Townswoman"
    PluralName "Townswomen"
    // As likely as the two kinds of townsman together.
    SpawnChance 0.2
}

// ---------------------------------------------------------------------------
// What the townsfolk do on their own. Every few minutes of the day a person
// with enough heart for it starts one; the happier, the likelier.

BehaviorDataDefaultActivity
{
    Type BehaviorData
    ActivityTime 20
    MinHappyLevel 60
    MinHappyLevel 25
    MinHappyLevel 0
    HappyActivityChance 0.9
    HappyActivityChance 0.6
    HappyActivityChance 0.3
}

// A walk over to a neighbour for a word: both think better of each other.
ActivityVisitNeighbour
{
    Type Activity
    MinHappiness 0
    MaxHappiness 100
    MinMoneyMult -1000
    MaxMoneyMult 1000
    UseWeight 4
    WalkToTarget 1
    RandomTargetNpc 1
    PickTargetMultGoodReputation 1
    PickTargetMultCloseDistance 1
    ContinueTime 3
    ChanceToContinue 0.4
    HappinessChange 2
    TargetHappinessChange 2
    ReputationChange 2
    ReputationChangeTarget 2
    PrintText "$$ActivityVisitNeighbour$$"
}

// Cutting peat and mending nets: a little money for a little cheer.
ActivityDayWork
{
    Type Activity
    MinHappiness 0
    MaxHappiness 100
    MinMoneyMult -1000
    MaxMoneyMult 20
    UseWeight 3
    ContinueTime 5
    HappinessChange -1
    MoneyChangeMinMult 0.2
    MoneyChangeMaxMult 0.6
    PrintText "$$ActivityDayWork$$"
}

// Talk behind someone's back, across the square: the listener thinks less of the third.
ActivityGossip
{
    Type Activity
    MinHappiness 0
    MaxHappiness 100
    MinMoneyMult -1000
    MaxMoneyMult 1000
    UseWeight 2
    RandomTargetNpc 1
    RandomThirdPartyNpc 1
    ContinueTime 3
    ReputationChange 1
    ReputationChangeTargetForThirdParty -3
    PrintText "$$ActivityGossip$$"
}

// A proposal to the one the person likes best, when that one likes it back.
ActivityPropose
{
    Type Activity
    MinHappiness 30
    MaxHappiness 100
    MinMoneyMult 0
    MaxMoneyMult 1000
    UseWeight 1
    WalkToTarget 1
    Marriage 1
    ContinueTime 2
    HappinessChange 5
    TargetHappinessChange 5
    ReputationChangeTargetSuitor -5
}

// A poor and unhappy soul lifts a purse from someone richer.
ActivityPickPocket
{
    Type Activity
    MinHappiness 0
    MaxHappiness 35
    MinMoneyMult -1000
    MaxMoneyMult 1
    UseWeight 1
    WalkToTarget 1
    PickTargetMultMoreMoney 2
    PickTargetMultBadReputation 1
    ContinueTime 2
    Steal 1
    StealSuccessChance 0.5
    StealNormalMult 0.2
    StealMinMult 0.5
    Crime CrimeTheft
}

// Caught at theft: the victim and the town think less of the thief, who pays.
CrimeTheft
{
    Type Crime
    Text CrimeTheft
    VictimReputationChange -20
    TownReputationChange -5
    CaughtHappinessChange -10
    FineMult -1
}

// ---------------------------------------------------------------------------
// The tutor: stands in town for a character new to the game, offers it the
// tutorial's quests and takes them back, and leaves once the tutorial is done.

ArchetypeTutor
{
    Base ArchetypeTownsfolk
    ArchetypeName Tutor
    NpcType Tutor
    GivesQuests 1
    IntroText TutorIntro
    Attachment AttachmentReedLantern
    LightIntensity 0.4
    LightColor Wheat
}

MonsterTutor
{
    Base MonsterTownsfolk
    Archetype ArchetypeTutor
    Name "Tutor"
    PluralName "Tutors"
    NpcTitle "Tutor"
}
