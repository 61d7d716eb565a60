// Quellmoor's spawn settings: how often random items and monsters come out
// rarer than plain, how far item levels spread, what monsters of each rarity
// drop, and the enhancements that make a monster stand out.
//
// Chances named "...Chance" under Item are percents of a step up from the
// rarity below; Monster...ItemChance is a fraction.

SpawnSystem
{
    MaxNormalItemLevel 100

    // Item rarity: the chance in percent of each step up from the one below.
    ItemNormalChance 0
    ItemCommonChance 30
    ItemUncommonChance 30
    ItemRareChance 25
    ItemVeryRareChance 15
    ItemSetChance 8
    ItemUniqueChance 20
    ItemArtifactChance 10
    ItemLegendaryChance 5

    // How far below the asked level an item of each rarity may fall, as a
    // share of the level spread.
    ItemNormalLevelSpreadMult 1
    ItemCommonLevelSpreadMult 1
    ItemUncommonLevelSpreadMult 0.8
    ItemRareLevelSpreadMult 0.6
    ItemVeryRareLevelSpreadMult 0.5
    ItemSetLevelSpreadMult 0.5
    ItemUniqueLevelSpreadMult 0.4
    ItemArtifactLevelSpreadMult 0.3
    ItemLegendaryLevelSpreadMult 0.2

    MinLevelSpread 2
    MaxLevelSpread 8
    MinSetItemLevelSpread 3
    MaxSetItemLevelSpread 10
    MinItemDropLevelSpread 2
    MaxItemDropLevelSpread 8
    MaxItemDropLevelAboveBase 2
    ItemDropAboveBaseLevel 5
    NormalItemAboveLevelChance 5
    NormalItemAboveLevelBonus 1
    CommonModifierAboveLevelChance 5
    CommonModifierAboveLevelBonus 1
    MinModifierLevelSpread 2
    MaxModifierLevelSpread 10
    ExtraSetItemChance 0.25

    // Monster enhancements of rare and better monsters: minor below this
    // percent, else normal below the major chance, else major.
    MonsterEnchantmentNormalChance 40
    MonsterEnchantmentMajorChance 70

    // What a dead monster of each rarity drops.
    MonsterNormalItemChance 0.35
    MonsterNormalMinItems 1
    MonsterNormalMaxItems 1
    MonsterNormalIncreasedMagicChance 0
    MonsterNormalLevelIncrease 0
    MonsterNormalMinLevel 0
    MonsterCommonItemChance 0.6
    MonsterCommonMinItems 1
    MonsterCommonMaxItems 2
    MonsterCommonIncreasedMagicChance 25
    MonsterCommonLevelIncrease 0
    MonsterCommonMinLevel 1
    MonsterUncommonItemChance 0.8
    MonsterUncommonMinItems 1
    MonsterUncommonMaxItems 3
    MonsterUncommonIncreasedMagicChance 50
    MonsterUncommonLevelIncrease 1
    MonsterUncommonMinLevel 2
    MonsterRareItemChance 1
    MonsterRareMinItems 2
    MonsterRareMaxItems 3
    MonsterRareIncreasedMagicChance 100
    MonsterRareLevelIncrease 1
    MonsterRareMinLevel 4
    MonsterVeryRareItemChance 1
    MonsterVeryRareMinItems 2
    MonsterVeryRareMaxItems 4
    MonsterVeryRareIncreasedMagicChance 150
    MonsterVeryRareLevelIncrease 2
    MonsterVeryRareMinLevel 6
    MonsterUniqueItemChance 1
    MonsterUniqueMinItems 3
    MonsterUniqueMaxItems 5
    MonsterUniqueIncreasedMagicChance 200
    MonsterUniqueLevelIncrease 2
    MonsterUniqueMinLevel 8
    MonsterLegendItemChance 1
    MonsterLegendMinItems 4
    MonsterLegendMaxItems 6
    MonsterLegendIncreasedMagicChance 250
    MonsterLegendLevelIncrease 3
    MonsterLegendMinLevel 12
    MonsterBossItemChance 1
    MonsterBossMinItems 5
    MonsterBossMaxItems 8
    MonsterBossIncreasedMagicChance 300
    MonsterBossLevelIncrease 3
    MonsterBossMinLevel 1

    // Objects and secrets.
    MinSpawnDistFromGates 12
    SecretMinLevel 3
}

// ---------------------------------------------------------------------------
// The mark every monster of a rarity above plain carries: sturdier and
// harder-hitting the rarer it is. Given at the monster's own level.

EnhancementRarityCommon
{
    Base StatusEffectCommon
    Name "$$EnhancementRarityCommon$$"
    GroupName EnhancementRarity
    EffectType OnlyOne
    Forever 1
    Public 0
    Hide 1
    StatChangeMaxHealth 15
}

EnhancementRarityUncommon
{
    Base EnhancementRarityCommon
    Name "$$EnhancementRarityUncommon$$"
    StatChangeMaxHealth 30
    StatChangeArmor 5
}

EnhancementRarityRare
{
    Base EnhancementRarityCommon
    Name "$$EnhancementRarityRare$$"
    StatChangeMaxHealth 60
    StatChangeArmor 10
    StatChangeDefense 5
}

EnhancementRarityVeryRare
{
    Base EnhancementRarityCommon
    Name "$$EnhancementRarityVeryRare$$"
    StatChangeMaxHealth 100
    StatChangeArmor 15
    StatChangeDefense 10
}

EnhancementRarityUnique
{
    Base EnhancementRarityCommon
    Name "$$EnhancementRarityUnique$$"
    StatChangeMaxHealth 150
    StatChangeArmor 20
    StatChangeDefense 15
}

EnhancementRarityLegend
{
    Base EnhancementRarityCommon
    Name "$$EnhancementRarityLegend$$"
    StatChangeMaxHealth 220
    StatChangeArmor 25
    StatChangeDefense 20
}

EnhancementRarityBoss
{
    Base EnhancementRarityCommon
    Name "$$EnhancementRarityBoss$$"
    StatChangeMaxHealth 300
    StatChangeArmor 30
    StatChangeDefense 25
}

// ---------------------------------------------------------------------------
// Random monster enhancements. Each is a status effect the monster carries
// for life; EnhancementType sorts it into the minor, normal or major draw.

EnhancementCommon
{
    Base StatusEffectCommon
    Type MonsterEnhancement
    BaseOnly 1
    Forever 1
    EffectType OnlyOne
    SpawnChance 1
    MinLevel 1
    MaxLevel 105
}

EnhancementMossHide
{
    Base EnhancementCommon
    Name "$$EnhancementMossHide$$"
    GroupName EnhancementMossHide
    EnhancementType Minor
    StatChangeArmor 8
}

EnhancementQuickFooted
{
    Base EnhancementCommon
    Name "$$EnhancementQuickFooted$$"
    GroupName EnhancementQuickFooted
    EnhancementType Minor
    StatChangeMovement 15
}

EnhancementBogBlooded
{
    Base EnhancementCommon
    Name "$$EnhancementBogBlooded$$"
    GroupName EnhancementBogBlooded
    EnhancementType Normal
    MinLevel 5
    StatChangeMaxHealth 40
    HealthChange 1
    TickTime 2
}

EnhancementReedWary
{
    Base EnhancementCommon
    Name "$$EnhancementReedWary$$"
    GroupName EnhancementReedWary
    EnhancementType Normal
    MinLevel 5
    StatChangeDodge 10
    StatChangeDefense 8
}

EnhancementDrownedMight
{
    Base EnhancementCommon
    Name "$$EnhancementDrownedMight$$"
    GroupName EnhancementDrownedMight
    EnhancementType Major
    MinLevel 15
    StatChangeStrength 12
    StatChangeMaxHealth 80
}

EnhancementMarshFire
{
    Base EnhancementCommon
    Name "$$EnhancementMarshFire$$"
    GroupName EnhancementMarshFire
    EnhancementType Major
    MinLevel 15
    SpawnChance 0.5
    StatChangeResistancePhysical 15
    StatChangeArmor 20
}
