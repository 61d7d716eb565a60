// What a covenant's town is made of: its lifestone, its stashes and relic
// pedestals, the relics it keeps and the people who join it. Kept apart from
// covenants.gdb because these entries build on the items and objects of the
// later files.

// ---------------------------------------------------------------------------
// The town's pieces. The lifestone's health and defence come from the
// covenant's members and guards, not from its entry.

ObjectLifestone
{
    Type Object
    Name "$$ObjectLifestone$$"
    ModelName Effects/teleport.mdl
    Solid 1
    Radius 0.7
    LightColor "0.6 0.7 1"
    LightFalloff 8
}

// The covenant's shared stash and its bookshelf stand beside the player's own.
ObjectCovenantStash
{
    Base ObjectPlayerStash
    Name "$$ObjectCovenantStash$$"
    PlayerStash 0
}

ObjectBookshelf
{
    Base ObjectPlayerStash
    Name "$$ObjectBookshelf$$"
    PlayerStash 0
    Bookshelf 1
}

// A relic is shown held by a thornguard statue, at its relic tag.
ObjectPedestal
{
    Type Object
    Name "$$ObjectPedestal$$"
    ModelName Characters/thornguard.mdl
    Solid 1
}

// ---------------------------------------------------------------------------
// The first bag of a covenant's recruit, and the relics a covenant keeps on
// its pedestals. Relics never drop as loot and are never sold in town.

Bag1
{
    Base BagSatchel
}

RelicBase
{
    Base ItemCommon
    BaseOnly 1
    TextureName Items/generic
    ItemType Relic
    ItemLevel 1
    CanSpawnOnVendor 0
    SpawnChance 0
}

Relic1
{
    Base RelicBase
    Name "$$ItemRelicPeatIdol$$"
    Desc "$$ItemRelicPeatIdolDesc$$"
    BaseValue 150
}

Relic2
{
    Base RelicBase
    Name "$$ItemRelicDrownedBell$$"
    Desc "$$ItemRelicDrownedBellDesc$$"
    BaseValue 250
}

Relic3
{
    Base RelicBase
    Name "$$ItemRelicFirstLantern$$"
    Desc "$$ItemRelicFirstLanternDesc$$"
    BaseValue 400
}

// What every kind gives each of its starting members: a weapon and a piece of
// armour of the best kind the member's level allows. Kept here, beside the
// items it names, so that the kinds' own file stands alone.
CovenantStartItems overrides CovenantDefinitionBase
{
    BaseStartItem ItemWeaponCommon
    BaseStartItem ItemArmorCommon
}

// ---------------------------------------------------------------------------
// Recruits. The spawn system makes a computer-run covenant's starting members
// from the monster types of these archetypes whose level range holds the
// level asked for; a covenant's hero comes from the hero archetype. They
// belong to the townsfolk, fight whatever attacks them and keep near home.

ArchetypeCovenantRecruit
{
    Base ArchetypeBase
    ArchetypeName CovenantRecruit
    Class ClassWarden
    ModelName Characters/warden.mdl
    FactionName Townsfolk
    RandomNameFile male.txt
    PainSound Sounds/Characters/wardenPain.wav
    BehaviorStack BehaviorStackMonster
    DamagePercentPhysical 1
    // Never one of a level's monsters.
    InitChance 0
    SpawnChance 0
    CanBeSpawned 0
    CanBeQuestGoal 0
    CanPlayerAttack 0
    XpMult 0
    ScoreForKill 0
    Male 1
}

ArchetypeCovenantHero
{
    Base ArchetypeCovenantRecruit
    ArchetypeName CovenantHero
    ModelName Characters/thornguard.mdl
    Scale 1.1
}

MonsterCovenantRecruit
{
    Type MonsterType
    // The quest mark or covenant banner floats above the head.
    IconHeight 3.2
    Solid 1
    Archetype ArchetypeCovenantRecruit
    Name "Covenant Recruit"
    PluralName "Covenant Recruits"
    Rarity Normal
    MinLevel 1
    MaxLevel 105
    Scale 1
    SpawnChance 0
}

MonsterCovenantHero
{
    Type MonsterType
    // The quest mark or covenant banner floats above the head.
    IconHeight 3.2
    Solid 1
    Archetype ArchetypeCovenantHero
    Name "Covenant Hero"
    PluralName "Covenant Heroes"
    Rarity Normal
    MinLevel 1
    MaxLevel 105
    Scale 1.1
    SpawnChance 0
}

// ---------------------------------------------------------------------------
// A would-be recruit of a recruit quest: one of the townsfolk trained as the
// first class, who waits at the town's recruit place. The quest asks for the
// archetype by the first class's shown name.

ArchetypeNpcPotentialRecruitWarden
{
    Base ArchetypeCovenantRecruit
    ArchetypeName NpcPotentialRecruitWarden
    GivesQuests 1
}

MonsterNpcPotentialRecruitWarden
{
    Type MonsterType
    // The quest mark or covenant banner floats above the head.
    IconHeight 3.2
    Solid 1
    Archetype ArchetypeNpcPotentialRecruitWarden
    Name "Would-be Recruit"
    PluralName "Would-be Recruits"
    Rarity Normal
    MinLevel 1
    MaxLevel 105
    Scale 1
    SpawnChance 0
}

// The mark a would-be recruit carries while it waits.
EnhancementRecruitBasic
{
    Base StatusEffectCommon
    Name "$$EffectRecruitBasic$$"
    GroupName RecruitBasic
    EffectType OnlyOneKeepOld
    Forever 1
    Public 0
    Hide 1
}
