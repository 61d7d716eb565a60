// Quellmoor's core definitions: the tuning entry every other file builds on,
// and the few town-folk temperaments that NPC life draws from.
//
// Every number the rules divide by (GridSize, BlockTileWidth, BlockTileHeight,
// TaxPeriod, the trade route rises, the price thresholds) is above 0.

GameSystem
{
    GameName "Quellmoor"
    Version "1.025"

    // Attribute limits.
    MaxBaseStrength 250
    MaxBaseDexterity 250
    MaxBaseVitality 250
    MaxBaseIntelligence 250
    MaxBaseSpirit 250

    // Level cap and experience curve: each level needs the one before times
    // its multiplier; a level without a multiplier repeats the one below.
    MaxLevel 40
    BaseXpNeededEachLevel 120
    XpMultEachLevel2 1.55
    XpMultEachLevel6 1.4
    XpMultEachLevel12 1.28
    XpMultEachLevel20 1.18
    XpMultEachLevel30 1.1
    EasyGoalEachLevel 0.82
    HardGoalEachLevel 1.12
    MaxXpLevelDiff 6

    // Reputation in a town.
    MaxReputationLevel 8
    BaseReputationNeededEachLevel 40
    CanLoseReputationLevel 1
    ReputationMultEachLevel1 1
    ReputationMultEachLevel2 1.8
    ReputationMultEachLevel4 1.6
    ReputationMultEachLevel6 1.45

    XpBonusWeakRecruits 1.5
    LevelDiscoveryXpMult 0.3
    SecretDiscoveryXpMult 0.5
    PickLockXpMult 0.2
    DisarmedTrapXpMult 0.4
    LevelClearedXpMult 1

    XpMultMonsterNormal 1
    ScoreMultMonsterNormal 1
    XpMultMonsterCommon 1.1
    ScoreMultMonsterCommon 1.1
    XpMultMonsterUncommon 1.3
    ScoreMultMonsterUncommon 1.4
    XpMultMonsterRare 1.7
    ScoreMultMonsterRare 2
    XpMultMonsterVeryRare 2.2
    ScoreMultMonsterVeryRare 3
    XpMultMonsterUnique 3.5
    ScoreMultMonsterUnique 5
    XpMultMonsterLegend 6
    ScoreMultMonsterLegend 9
    XpMultMonsterBoss 9
    ScoreMultMonsterBoss 15

    // Prices and armour classes.
    IntervalForPriceIncrease 1500
    PriceIncreaseEachInterval 0.12
    ArmorValueMultCloth 1
    ArmorValueMultLeather 1.15
    ArmorValueMultMail 1.45
    ArmorValueMultPlate 1.8

    // Money value of one point of each item category.
    ValueEachPointBagSlot 30
    ValueEachPointDps 14
    ValueEachPointArmor 3
    ValueEachPointDefense 2
    ValueEachPointHealthGain 0.6
    ValueEachPointPowerGain 0.6
    ValueEachPointAttribute 22
    ValueEachPointResistance 6
    ValueEachPointAttack 2
    ValueEachPointPower 1.5
    ValueEachPointMaxPower 1.5
    ValueEachPointMaxHealth 1.2
    ValueEachPointHealthRegen 40
    ValueEachPointPowerRegen 40
    ValueEachPointMovement 8
    ValueEachPointHealthChangeOverTime 0.8
    ValueEachPointPowerChangeOverTime 0.8
    ValueEachPointTwoHanded 1.4
    ValueEachPointInfluence 4
    ValueEachPointTaxes 25
    ValueEachPointLifestone 12
    ValueEachPointDiplomacy 18
    ValueEachPointTemporaryAttribute 6
    ValueEachPointTemporaryResistance 2
    ValueEachPointTemporaryMagicChance 3
    // Raising a skill costs skill points only: a new character has no money
    // and should spend its first points at once. Lowering one is free too.
    ValueEachPointTraining 0
    ValueEachPointGuardLevel 60
    ValueEachPointGuardLevelTax 10
    ValueEachPointExtraMoney 9
    ValueEachPointItemsChance 9
    ValueEachPointMagicChance 11
    ValueEachPointLightIntensity 20
    ValueEachPointDurabilityMult 40
    ValueEachPointRequirementsMult 35
    ValueEachPointPerception 7
    ValueEachPointEnemy 15
    ValueEachPointFriend 15
    ValueEachPointArmorPiercing 5
    ValueEachPointCriticalHit 16
    ValueEachPointCrushingBlow 16
    ValueEachPointStunningBlow 16
    ValueEachPointDeepWounds 16
    ValueEachPointCastTime 45
    ValueEachPointDisarmTrap 6
    ValueEachPointAttributeBuyBack 200
    ValueEachPointMaxStamina 1

    // Item rarities: name colour, time on the ground, magic, damage, armour.
    // An item's rarity follows its count of random modifiers (one to four),
    // and its record keeps as many; the damage and armour bonuses are added
    // to the item's multipliers (0 = none).
    ItemNormalColor White
    ItemNormalTimeOnGroundMult 1
    ItemNormalRandomMagicModifiers 0
    ItemNormalDamageMult 0
    ItemNormalArmorMult 0
    ItemCommonColor LightGrey
    ItemCommonTimeOnGroundMult 1
    ItemCommonRandomMagicModifiers 1
    ItemCommonDamageMult 0
    ItemCommonArmorMult 0
    ItemUncommonColor LimeGreen
    ItemUncommonTimeOnGroundMult 1.5
    ItemUncommonRandomMagicModifiers 2
    ItemUncommonDamageMult 0.05
    ItemUncommonArmorMult 0.05
    ItemRareColor DodgerBlue
    ItemRareTimeOnGroundMult 2
    ItemRareRandomMagicModifiers 3
    ItemRareDamageMult 0.1
    ItemRareArmorMult 0.1
    ItemVeryRareColor MediumOrchid
    ItemVeryRareTimeOnGroundMult 3
    ItemVeryRareRandomMagicModifiers 4
    ItemVeryRareDamageMult 0.15
    ItemVeryRareArmorMult 0.15
    ItemSetColor SpringGreen
    ItemSetTimeOnGroundMult 4
    ItemSetRandomMagicModifiers 0
    ItemSetDamageMult 0.15
    ItemSetArmorMult 0.15
    ItemUniqueColor Gold
    ItemUniqueTimeOnGroundMult 5
    ItemUniqueRandomMagicModifiers 0
    ItemUniqueDamageMult 0.2
    ItemUniqueArmorMult 0.2
    ItemArtifactColor OrangeRed
    ItemArtifactTimeOnGroundMult 8
    ItemArtifactRandomMagicModifiers 0
    ItemArtifactDamageMult 0.3
    ItemArtifactArmorMult 0.3
    ItemLegendaryColor Crimson
    ItemLegendaryTimeOnGroundMult 10
    ItemLegendaryRandomMagicModifiers 0
    ItemLegendaryDamageMult 0.4
    ItemLegendaryArmorMult 0.4
    BaseItemTimeOnGround 90

    MonsterNormalColor White
    MonsterCommonColor LightGrey
    MonsterUncommonColor LimeGreen
    MonsterRareColor DodgerBlue
    MonsterVeryRareColor MediumOrchid
    MonsterUniqueColor Gold
    MonsterLegendColor OrangeRed
    MonsterBossColor Crimson

    // Money dropped by monsters.
    MoneyChance 0.45
    MinMoneyBase 3
    MaxMoneyBase 9
    MinMoneyPerLevel 1.5
    MaxMoneyPerLevel 4
    MaxMoney 5000000

    // World units: a tile is 4 units of four grid cells, a level 64 by 64
    // tiles in blocks of 8 by 8.
    TileSize 4
    GridSize 1
    GridOffset 0.5
    UnitsPerFoot 0.3
    LevelTileWidth 64
    LevelTileHeight 64
    BlockTileWidth 8
    BlockTileHeight 8

    // Trade.
    MinSellPercent 0.2
    MaxSellPercent 0.4
    MinSellPercentPrice 2500
    MinRepairCostPercent 0.04
    MaxRepairCostPercent 0.12
    MinIdentifyCostPercent 0.08
    MaxIdentifyCostPercent 0.2
    TradeAdditionPercent 0.1
    GamblePercent 1.6

    // Time of day: one real minute is 20 world minutes.
    RealToWorldTimeFactor 20
    SunriseStart 5
    SunriseEnd 7.5
    SunsetStart 19
    SunsetEnd 21.5

    MaxRecruits 6
    PvpDamageMult 0.5

    // Damage types: the share dealt at once and over time.
    DirectDamagePercentPhysical 1
    DamageOverTimePercentPhysical 0.3
    DirectDamagePercentFire 0.8
    DamageOverTimePercentFire 0.5
    DirectDamagePercentCold 0.9
    DamageOverTimePercentCold 0.3
    DirectDamagePercentPoison 0.3
    DamageOverTimePercentPoison 1
    DirectDamagePercentLightning 1
    DamageOverTimePercentLightning 0.2
    DirectDamagePercentMagic 0.9
    DamageOverTimePercentMagic 0.4

    // A joining player starts in the middle of the first level.
    UseLevelStartPosition 0
    StartPosition "0.5 0.5"

    // Balance of item requirements by kind: a base and a rise per level.
    BalanceNoneBase 0
    BalanceNonePerLevel 0
    BalanceHealthBase 20
    BalanceHealthPerLevel 6
    BalanceManaBase 15
    BalanceManaPerLevel 4
    BalanceFaithBase 15
    BalanceFaithPerLevel 4
    BalanceArmorClothBase 4
    BalanceArmorClothPerLevel 1.5
    BalanceArmorLeatherBase 6
    BalanceArmorLeatherPerLevel 2
    BalanceArmorMailBase 9
    BalanceArmorMailPerLevel 2.8
    BalanceArmorPlateBase 12
    BalanceArmorPlatePerLevel 3.5
    BalanceWeaponDaggerBase 3
    BalanceWeaponDaggerPerLevel 0.9
    BalanceWeaponAxeBase 4
    BalanceWeaponAxePerLevel 1.2
    BalanceWeaponAxeTwoHandedBase 7
    BalanceWeaponAxeTwoHandedPerLevel 2
    BalanceWeaponSwordBase 4
    BalanceWeaponSwordPerLevel 1.15
    BalanceWeaponSwordTwoHandedBase 7
    BalanceWeaponSwordTwoHandedPerLevel 1.9
    BalanceWeaponMaceBase 4
    BalanceWeaponMacePerLevel 1.25
    BalanceWeaponMaceTwoHandedBase 7
    BalanceWeaponMaceTwoHandedPerLevel 2.1
    BalanceWeaponStaffBase 5
    BalanceWeaponStaffPerLevel 1.4
    BalanceWeaponBowBase 4
    BalanceWeaponBowPerLevel 1.1
    BalanceShieldBase 8
    BalanceShieldPerLevel 2.4
    BalanceCapeBase 2
    BalanceCapePerLevel 0.6

    // Each armour piece's share of a full suit, in percent (they sum to 100).
    BalanceArmorPiecePercentHead 12
    BalanceArmorPiecePercentNeck 0
    BalanceArmorPiecePercentShoulders 10
    BalanceArmorPiecePercentBack 5
    BalanceArmorPiecePercentChest 26
    BalanceArmorPiecePercentWrists 6
    BalanceArmorPiecePercentHands 8
    BalanceArmorPiecePercentWaist 6
    BalanceArmorPiecePercentLegs 17
    BalanceArmorPiecePercentFeet 10
    BalanceArmorPiecePercentRing 0
    BalanceArmorPiecePercentJewelry 0
    BalanceArmorPiecePercentHandPrimary 0
    BalanceArmorPiecePercentHandSecondary 0
    BalanceArmorPiecePercentHandEither 0
    BalanceArmorPiecePercentHandBoth 0
    BalanceArmorPiecePercentRanged 0
    BalanceArmorPiecePercentBag 0
    BalanceArmorPiecePercentTome 0

    // Fonts, in the folder Fonts with the extension fnt.
    FontNone default
    FontDefault default
    FontSmallDefault small
    FontLargeDefault large
    FontVeryLargeDefault huge
    FontCriticalHit large
    FontXP small
    FontItem default
    FontVeryLargeDefault2 huge
    FontVeryLargeDefault3 huge
    FontVeryLargeDefault4 huge

    CreateGateTime 4

    // Trade routes by size: the value they start at, the most they reach as
    // a share of the base taxes, and their rise per hour.
    TradeRouteNoneStart 0
    TradeRouteNoneMaxPercent 0
    TradeRouteNoneIncreasePerHour 1
    TradeRouteTinyStart 6
    TradeRouteTinyMaxPercent 0.1
    TradeRouteTinyIncreasePerHour 3
    TradeRouteSmallStart 12
    TradeRouteSmallMaxPercent 0.2
    TradeRouteSmallIncreasePerHour 5
    TradeRouteMediumStart 20
    TradeRouteMediumMaxPercent 0.3
    TradeRouteMediumIncreasePerHour 7
    TradeRouteLargeStart 32
    TradeRouteLargeMaxPercent 0.45
    TradeRouteLargeIncreasePerHour 10
    TradeRouteHugeStart 48
    TradeRouteHugeMaxPercent 0.6
    TradeRouteHugeIncreasePerHour 14

    TreatyColorNone Grey
    TreatyColorPeace LightGreen
    TreatyColorWar Crimson
    TreatyColorRaid OrangeRed
    TreatyColorNonAggressionPact PaleGoldenrod
    TreatyColorMutualProtectionPact SkyBlue
    TreatyColorAlliance RoyalBlue
    TreatyColorGiveBribe Gold
    TreatyColorDemandBribe DarkOrange
    TreatyColorBreakTreaty Tomato
    TreatyColorBreakTradeRoute Salmon
    TradeRouteColorNone Grey
    TradeRouteColorTiny Wheat
    TradeRouteColorSmall Khaki
    TradeRouteColorMedium Goldenrod
    TradeRouteColorLarge Gold
    TradeRouteColorHuge Orange

    // Covenant influence and taxes: taxes are paid every TaxPeriod seconds.
    MaxInfluence 250000
    InfluenceMultDestroyedCovenant 0.25
    InfluenceMultCombatXp 1
    InfluenceMultSecretXp 0.5
    InfluenceMultQuestXp 1.5
    InfluenceMultExplorationXp 0.75
    TaxPeriod 240
    TaxMult 3

    // Armour and resistance absorb value / (reasonable + value), capped.
    ArmorReasonablePerLevel 14
    ArmorReasonableBase 25
    ArmorMaxPercent 0.75
    ResistanceReasonablePerLevel 9
    ResistanceReasonableBase 18
    ResistanceMaxPercent 0.8
    ResurrectHealthPercent 0.35
    ResurrectPowerPercent 0.2

    DifficultyTimeMultEasy 1.4
    DifficultyTimeMultAverage 1
    DifficultyTimeMultHard 0.8
    DifficultyTimeMultVeryHard 0.6

    BookshelfSize 12
    DamageEventSpeed 1.6
    DamageEventMaxTime 1.4
    DamageEventFadeTime 0.5
    MaxSelectedEntityDistance 60
    MonsterRespawnTime 900
    MonsterRespawnTimePlayerKilled 1500
    RespawnMinPlayerDistance 48
    RespawnTimeChangePerKill 30
    OverHeadIconSize 0.9
    OverHeadIconAlpha 0.85

    BonusChestGoodDepth 4
    BonusChestGreatDepth 8
    BonusChestNormalName "ChestBonusNormal"
    BonusChestDecentName "ChestBonusDecent"
    BonusChestGoodName "ChestBonusGood"
    BonusChestGreatName "ChestBonusGreat"

    CovenantPowerMultHouse 1
    CovenantPowerMultInfluence 1
    CovenantPowerMultPeople 0.6
    CovenantPowerMultItems 0.3
    CovenantPowerMultLifestone 2

    RewardChestLevelBonus 2

    // World difficulty: monster levels, lives and multipliers, each level in turn.
    DifficultyMonsterLevelStartNormal 1
    DifficultyMonsterLevelEndNormal 40
    DifficultyLivesChangeNormal 0
    DifficultyArmorMultNormal 1
    DifficultyDefenseMultNormal 1
    DifficultyAttackMultNormal 1
    DifficultyHealthMultNormal 1
    DifficultyDamageMultNormal 1
    DifficultyResistanceMultNormal 1
    DifficultyMoveSpeedMultNormal 1
    DifficultyMonsterLevelStartChampion 14
    DifficultyMonsterLevelEndChampion 54
    DifficultyLivesChangeChampion -1
    DifficultyArmorMultChampion 1.15
    DifficultyDefenseMultChampion 1.1
    DifficultyAttackMultChampion 1.1
    DifficultyHealthMultChampion 1.25
    DifficultyDamageMultChampion 1.15
    DifficultyResistanceMultChampion 1.1
    DifficultyMoveSpeedMultChampion 1.05
    DifficultyMonsterLevelStartElite 28
    DifficultyMonsterLevelEndElite 68
    DifficultyLivesChangeElite -2
    DifficultyArmorMultElite 1.3
    DifficultyDefenseMultElite 1.2
    DifficultyAttackMultElite 1.2
    DifficultyHealthMultElite 1.6
    DifficultyDamageMultElite 1.3
    DifficultyResistanceMultElite 1.2
    DifficultyMoveSpeedMultElite 1.1
    DifficultyMonsterLevelStartLegendary 42
    DifficultyMonsterLevelEndLegendary 82
    DifficultyLivesChangeLegendary -3
    DifficultyArmorMultLegendary 1.5
    DifficultyDefenseMultLegendary 1.3
    DifficultyAttackMultLegendary 1.3
    DifficultyHealthMultLegendary 2
    DifficultyDamageMultLegendary 1.5
    DifficultyResistanceMultLegendary 1.3
    DifficultyMoveSpeedMultLegendary 1.15

    UseHintOffset "0 1.5"
    UseHintFadeInSpeed 4
    UseHintFadeOutSpeed 2
    UseHintSize 0.6
    DrawDistance "90 70"

    // Rumours: cost per level and chance by planning, then how they fail.
    RumorCostPerLevelQuick 8
    RumorChanceQuick 0.35
    RumorCostPerLevelPlanned 20
    RumorChancePlanned 0.55
    RumorCostPerLevelWellCrafted 45
    RumorChanceWellCrafted 0.75
    RumorFailureChancePartial 0.45
    RumorFailureChanceComplete 0.3
    RumorFailureChanceUnknownBackfire 0.15
    RumorFailureChanceCompleteBackfire 0.1
    RumorMinPercentChange 0.04
    RumorMaxPercentChange 0.18

    StartGameText "Mist lies on the moor, and the lanterns of the town burn low."
    StartGameText "The bell of the old chapel rang once at dawn. Nobody rang it."
    WonGameText "The moor is quiet again. For now, that is enough."
    LostGameText "The town's last lantern goes out."

    // The starter has three computer covenant kinds: a fourth would repeat a
    // kind's name and crest.
    MinAiCovenants 2
    MaxAiCovenants 3
    GuardHateMult 1.5
    BaseSkillPointsPerLevel 1
    LevelsBetweenSkillPointRaises 10
    SkillPointRaise 1
    StartingSkillPoints 2
    AttributePointsPerLevel 3

    SpawnConnectingGates 1
    LevelUpOnDungeonDepth 0
    ClearKeysOnDungeonDepth 1
    UsingCovenants 1
    WinConditionCovenantsEliminated 0
    WinConditionAllPlayerQuestsSolved 0
    WinConditionAllWorldQuestsSolved 1
    LoseConditionCovenantEliminated 1
    LoseConditionMainNpcsDead 0
    ForceWin 0

    ScoreForSecret 25
    ScoreForSuperSecret 100
    LimitedLives 0
    AutoTarget 1
    AutoAttack 0
    DeathScoreMult 1
    DeathScoreMult 0.85
    DeathScoreMult 0.7
    DeathScoreMult 0.6
    KillAllMonstersScoreMult 1.2
    FoundAllSecretsScoreMult 1.2
    BronzeTrophyPoints 5000
    SilverTrophyPoints 15000
    GoldTrophyPoints 40000

    ShowItemRarities 1
    ShowLineOfSight 1
    ShowSelectedEntityIcon 1
    ShowInGameDescriptions 1
    RightClickSelectsOnly 0
    UsesSaveGames 1
    ShowSkillDetails 1
    ShowStatusEffectDetails 1
    ShowItemDetails 1
    UseNewCharSkillBonuses 0
    ConfirmWin 1
    UseUserDifficulty 1
    EitherButtonToUseItem 0
    PlayerGetsCreditForAllKills 0
    ResurrectBackInTown 1
    SaveGlobalStats 1
    // A new game makes a new character; the saved one goes on only through Resume.
    PersistentCharacters 0
    CarryGatesToNextWorld 0
    UseStamina 1
    UseDurability 1
    // Off until the shared stash is read and written: the client ends the game when it is on
    // and the stash was never read, so that no unread stash is saved over the stored one.
    UseSharedStash 0

    BonusFirstBloodScore 50
    BonusNoLivesLeftScore 0
    BonusBigPainScore 40
    BonusBigPainDamage 200
    BonusOverkillScore 30
    BonusOverkillDamageMult 3
    BonusKillingSpreeScore 60
    BonusKillingSpreeTime 12
    BonusKillingSpreeCount 6
    BonusSpecificKillingSpreeScore 40
    BonusSpecificKillingSpreeTime 15
    BonusSpecificKillingSpreeCount 4
    BonusCourageSpreeScore 50
    BonusCourageSpreeHealth 25
    BonusObjectKillingSpreeScore 20
    BonusObjectKillingSpreeTime 10
    BonusObjectKillingSpreeCount 5
    BonusMassacreScore 150
    BonusMassacreTime 20
    BonusMassacreCount 15
    BonusCloseCallScore 40
    BonusCloseCallMinHealth 1
    BonusCloseCallMaxHealth 5
    BonusNearDeathScore 60
    BonusNearDeathMinHealth 1
    BonusNearDeathMaxHealth 2

    // Main is the bag bar (its first four slots open Bag1-Bag4); no group
    // is larger than the 30 slots an inventory update carries.
    InventorySize 8
    InventoryPowerupsStart 4
    InventoryNumPowerups 0
    InventoryKeysStart 4
    InventoryNumKeys 0
    InventoryTempSlot 7
    LowHealthSoundWarningLevel 20
    // In interface units: the box around a person's feet that a click finds them in.
    MinSelectionSize 32
    OnScreenDistance 70

    ShouldShareScore 0
    ShouldShareXP 1
    ShouldShareKeys 1
    ShouldShareQuestBits 1
    ShouldShareGates 1
    ShouldSplitXP 0
    ShouldSplitGold 0
    EntitySendDistX 80
    EntitySendDistY 80
    SendOnlyChatMessages 0
    MonsterHealthIncreasePerExtraPlayer 0.4
    ExtraItemsPerExtraPlayer 0.3
    WinConfirmTime 20
    MinWorldModifiers 1
    MaxWorldModifiers 3

    EarthquakeStepDistance 6
    EarthquakeMaxStrength 1
    EarthquakeInitialWeakenChance 0.2
    EarthquakeFurtherWeakenChance 0.1
    EarthquakeMaxGroundWeakness 3
    SpecialHitScreenShakeStrength 0.3
    SpecialHitScreenShakeTime 0.25
    SpecialHitDamagePercent 0.25
    EarthquakeScreenShakeStrength 0.6
    EarthquakeScreenShakeTime 1.5
    ScreenShakeEarthquakeMax 1
    EarthquakeScreenShakeStrengthDistMult 0.02
    EarthquakeScreenShakeTimeDistMult 0.01

    InitDurabilityMin 0.6
    InitDurabilityMax 1
    CursedItemRequirementsMult 0.75
    EgoDamageMult 1.2
    EgoArmorMult 1.2
    EgoDefenseMult 1.2
    CrystalDamageMult 1.35
    CrystalArmorMult 1.25
    ObsidianDamageMult 1.5
    ObsidianArmorMult 1.4

    PlayerBaseLightIntensity 0.8
    PlayerLightColor "1 0.9 0.75"
    PerceptionMult 1
    PerceptionChanceChange 0.08
    LockPickMult 1
    LockPickChanceChange 0.08
    LockPickFailTrapChance 0.25
    MinTimerBarTime 0.75
    RightClickSelects 0
    RightClickUsesSkill 1
    RightClickSkillSlotIndex 1
    MinLevelForHigherLevelMonsters 3

    UndeadSpreadUprisingChance 0.05
    MonsterKilledWarOnTownChance 0.02
    MonsterKilledMonsterWarChance 0.03
    MonsterKillMonsterUpgradeChance 0.1
    MonsterKillNpcUpgradeChance 0.15
    MonsterKillPlayerUpgradeChance 0.25

    UseDpsForSkills 1
    DisplayHistory 1
    EnemySpecificCombatEvents 1
    ClientTurnSpeed 540
    ClientTurnSpeedThreshold 30
    ClientFastTurnSpeed 1080
    ParsedCharacterLevelShift 0
    ObsoleteReputationPercent 0.5
    EventTimeMultPerPlayer 0.85
    HealHateMult 0.5
    ShouldSolveAllQuestsOnWin 0
    SkipAbandonXpPenalty 0
    TownSavedReputationChange 10
    EnforceSpellStandStill 1
    SemiHardcorePenalty 2

    HungerPerSecond 0.02
    NpcHungerPerSecond 0.01
    MaxHunger 100
    NpcFoodCostMult 0.3
    FoodOnCreditChance 0.3
    HappinessStartMin 40
    HappinessStartMax 70
    ReputationToHappinessMult 0.5
    LocalHeroMinHappiness 60
    TownAlwaysActive 0
    // A town person in debt starts owing up to twice the expected money.
    NpcStartingMoneyMinMult -2
    NpcStartingMoneyMaxMult 12
    NpcStartingMoneyDebtChance 0.1
    // Town people's opinions of one another run from 0 to 100; 50 is indifference.
    DefaultNpcReputation 50
    ReputationStartSpouseMin 40
    ReputationStartSpouseMax 80
    ReputationToNpcReputationMult 0.3
    ReputationFight -30
    ReputationFightToDeath -60
    MinHealthToStartFight 0.7
    MaxHealthToStopFight 0.25
    HappinessFightMult 0.5
    FightHappinessChangeMult 0.4
    FightReputationChangeMult 0.5
    FightVictimReputationChange -10
    FightOthersReputationChange -3
    FightKillOthersReputationChange -15
    RoommateSpouseChance 0.4
    NpcKilledHappinessChangeFamily -30
    NpcKilledHappinessChangeInView -10
    NpcKilledHappinessChangeFriendsMult 0.5
    NpcSuccessfullKillHappinessChange 5
    NpcLeftTownHappinessChangeFamily -15
    NpcLeftTownHappinessChangeFriendsMult 0.5
    NpcInViewDistance 24
    MinReputationForMarriage 75
    MinReputationForHappyMarriage 90
    MinReputationForSuitor 65
    MinReputationForGoodFriends 80
    MinReputationForFriends 65
    MaxReputationForDivorce 25
    MaxReputationForHate 15
    MaxReputationForDislike 35
    GiftHappinessChange 5
    GiftMoneyChangeMult 0.02
    BanishReputationLevel 10
    BanishVotePercent 0.6
    BanishHappinessChange 10
    RenegadeHappiness 10

    ScoreMultCursedMode 1.2
    ScoreMultEgoMode 1.1
    ScoreMultUnluckyMode 1.15
    ScoreMultPovertyMode 1.2
    ScoreMultHonorableDeathMode 1.3
    ScoreMultFragileMode 1.25
    ScoreMultClumsyMode 1.1
    ScoreMultPermanentlyLostMode 1.5
    ScoreMultPrimaDonnaMode 1.1
    ScoreMultHungerMode 1.15
    MinEgoWeaponLevelChance 0.05
    DrunkFightChange 0.1
    PositiveReputationMult 1
    NegativeReputationMult 1.5
    PositiveHappinessMult 1
    NegativeHappinessMult 1.25
    LotteryChance 0.02
    LotteryHappinessChange 20
    DonationMult 2
    RandomPlayerOptionChance 0.1

    // Files of later subsystems, named ahead.
    TextureNameUIBlack "Textures/UI/black.tga"
    TextureNameWhite "Textures/UI/white.tga"
    TextureNameCircle "Textures/UI/circle.tga"
    TextureNameX "Textures/UI/x.tga"
    TextureNamePlus "Textures/UI/plus.tga"
    TextureNameMinus "Textures/UI/minus.tga"
    TextureNameMissingTile "Textures/UI/missingTile.tga"
    TextureNameEmptyTile "Textures/UI/emptyTile.tga"
    TextureNameGradiantWhite "Textures/UI/gradiantWhite.tga"
    TextureNameShadow "Textures/UI/shadow.tga"
    TextureNameProjectedShadow "Textures/UI/projectedShadow.tga"
    TextureNameOutlineCyan "Textures/UI/outlineCyan.tga"
    TextureNameOutlineGreen "Textures/UI/outlineGreen.tga"
    TextureNameOutlineWhite "Textures/UI/outlineWhite.tga"
    TextureNameOutlineOrange "Textures/UI/outlineOrange.tga"
    TextureNameOutlineBlue "Textures/UI/outlineBlue.tga"
    TextureNameOutlineRed "Textures/UI/outlineRed.tga"
    TextureNameEffectGlowSet "Textures/UI/glowSet.tga"
    TextureNameEffectGlowUnique "Textures/UI/glowUnique.tga"
    TextureNameEffectGlowArtifact "Textures/UI/glowArtifact.tga"
    TextureNameEffectGlowLegendary "Textures/UI/glowLegendary.tga"
    TextureNameEquipmentSlotHighlight "Textures/UI/slotHighlight.tga"
    TextureNameEquipmentSlotHighlightBad "Textures/UI/slotHighlightBad.tga"
    TextureNameItemOutline "Textures/UI/itemOutline.tga"
    TextureNameUnidentifiedItem "Textures/UI/unidentifiedItem.tga"
    TextureNameAlmostBrokenItem "Textures/UI/almostBrokenItem.tga"
    TextureNameBrokenItem "Textures/UI/brokenItem.tga"
    TextureNameLoadingScreen ""

    // World simulation: party sizes, the quest and event scheduler, the town
    // roster (one slot per NpcType value, with its chance and house need),
    // spawning steps of about one block, identify and chest times, chats, the
    // entity purge, and the covenant home spots as fractions of the town
    // level (at least MaxAiCovenants of them).
    MaxRaidGroupSize 4
    MaxAdventureGroupSize 4
    PotentialRecruitArriveTime 600
    PotentialRecruitArriveChance 0.25
    XpDebtPerDeath 0
    SoulStoneXpReduction 0.5
    MinInitialQuests 3
    MaxInitialQuests 5
    CreateQuestTries 5
    QuestThreshold 2
    QuestThreshold 5
    QuestThreshold 10
    QuestChance 0.5
    QuestChance 0.2
    QuestChance 0.05
    InitialQuestsMinLevelOffset 0
    InitialQuestsMaxLevelOffset 2
    EventChance 0.1
    NewQuestMinTime 120
    NewQuestMaxTime 300
    NewEventMinTime 300
    NewEventMaxTime 900
    DeleteOldQuestsThreshold 20
    DeleteOldQuestsLevelDiff 5
    EasyQuestLevelDiff 2
    HardQuestLevelDiff 3
    MinLevelForHardQuests 5
    DeleteOldQuestsTime 60
    NpcType "Warmaster"
    NpcChance 1
    NpcNeedsHouse 1
    NpcType "Apothecary"
    NpcChance 1
    NpcNeedsHouse 1
    NpcType "Steward"
    NpcChance 1
    NpcNeedsHouse 1
    NpcType "VendorBasic"
    NpcChance 1
    NpcNeedsHouse 0
    // The tutor is placed only for a player new to the game, never with the town.
    NpcType "Tutor"
    NpcChance 0
    NpcNeedsHouse 0
    NpcType "Normal"
    NpcChance 1
    NpcNeedsHouse 1
    NpcType "Normal"
    NpcChance 1
    NpcNeedsHouse 1
    NpcType "Normal"
    NpcChance 1
    NpcNeedsHouse 1
    NpcType "Normal"
    NpcChance 1
    NpcNeedsHouse 1
    // Where a would-be recruit of a recruit quest waits; nobody lives there.
    NpcType "Recruit"
    NpcChance 0
    NpcNeedsHouse 0
    SpawnSteps 2
    SpawnStepDistance 32
    MinIdentifyTime 0.5
    BaseIdentifyTime 2
    IdentifyTimeIncreasePerLevel 0.5
    IdentifyTimeDecreasePerLevel 0.1
    MinChestOpenTime 0.25
    BaseChestOpenTime 1
    ChestOpenTimeIncreasePerLevel 0.25
    ChestOpenTimeDecreasePerLevel 0.05
    DynamicChatChance 0.3
    RelationshipChatChance 0.1
    PurgeEntitiesTime 10
    PurgeEntitiesThreshold 0.8
    CovenantPosition "0.25 0.25"
    CovenantPosition "0.75 0.25"
    CovenantPosition "0.25 0.75"
    CovenantPosition "0.75 0.75"
    CovenantPosition "0.5 0.85"
    // Where a town's four relic pedestals stand around its lifestone.
    PedestalOffset "-2 1"
    PedestalOffset "2 1"
    PedestalOffset "-2 -1"
    PedestalOffset "2 -1"
    // Sounds (made by the starter-sound program under Sounds/).
    SoundNameUISelect Sounds/UI/select.wav
    SoundNameUIHover Sounds/UI/hover.wav
    SoundNameNewHelpTopic Sounds/UI/newHelpTopic.wav
    SoundNameItemPickup Sounds/Game/itemPickup.wav
    SoundNameItemRepair Sounds/Game/itemRepair.wav
    SoundNameQuestComplete Sounds/Game/questComplete.wav
    SoundNameQuestFailed Sounds/Game/questFailed.wav
    SoundNameMessageAlert Sounds/Game/messageAlert.wav
    SoundNameChatAlert Sounds/Game/chatAlert.wav
    SoundNameInvalidAction Sounds/Game/invalidAction.wav
    SoundNameLostEffect Sounds/Game/lostEffect.wav
    SoundNameBuyItem Sounds/Game/buyItem.wav
    SoundNameSellItem Sounds/Game/sellItem.wav
    SoundNameUseSlot Sounds/Game/useSlot.wav
    SoundNameSkillIncrease Sounds/Game/skillIncrease.wav
    SoundNameAttributeIncrease Sounds/Game/attributeIncrease.wav
    SoundNameWonGame Sounds/Game/wonGame.wav
    SoundNameLostGame Sounds/Game/lostGame.wav
    SoundNameTownAttackWarning Sounds/Game/townAttackWarning.wav
    SoundNameIdentifying Sounds/Game/identifying.wav
    SoundNameDoneIdentifying Sounds/Game/doneIdentifying.wav
    SoundNameOpeningChest Sounds/Game/openingChest.wav
    SoundNameSearchingSecretStash Sounds/Game/searching.wav
    SoundNameSearchingDeadBody Sounds/Game/searching.wav
    SoundNameSearchingObject Sounds/Game/searching.wav
    SoundNameCreatingGate Sounds/Game/creatingGate.wav
    SoundNameTradeRequest Sounds/Game/tradeRequest.wav
    SoundNameTimeTick Sounds/Game/timeTick.wav
    SoundNameLowHealth Sounds/Game/lowHealth.wav
    // The blows of anyone whose weapon or kind names none of its own.
    AttackSoundNormalHit Sounds/Combat/hit.snd
    AttackSoundDeepWounds Sounds/Combat/hit.snd
    AttackSoundCriticalHit Sounds/Combat/critical.wav
    AttackSoundCrushingBlow Sounds/Combat/crushing.wav
    AttackSoundDeadlyHit Sounds/Combat/critical.wav
    AttackSoundNormalMiss Sounds/Combat/miss.snd
}

// Temperaments of the town folk; NPC life draws them by SpawnChance and
// never gives one person two that exclude each other.

PersonalityCheerful
{
    Type Personality
    SpawnChance 3
    IncompatiblePersonality PersonalityGloomy
    ModifiedActivityName ActivityVisitNeighbour
    ModifiedActivityChanceMult 1
}

PersonalityGloomy
{
    Type Personality
    SpawnChance 2
    ModifiedActivityName ActivityVisitNeighbour
    ModifiedActivityChanceMult -1
    ModifiedActivityName ActivityGossip
    ModifiedActivityChanceMult 1
}

PersonalityThrifty
{
    Type Personality
    SpawnChance 2
    IncompatiblePersonality PersonalityOpenHanded
    ModifiedActivityName ActivityDayWork
    ModifiedActivityChanceMult 1
}

PersonalityOpenHanded
{
    Type Personality
    SpawnChance 1.5
}

PersonalityQuarrelsome
{
    Type Personality
    SpawnChance 1
    ModifiedActivityName ActivityGossip
    ModifiedActivityChanceMult 2
    ModifiedActivityName ActivityPickPocket
    ModifiedActivityChanceMult 1
}

// How lights fall off and how sphere-lit models share them out. A light of
// intensity I is at full strength within I x falloffMinMultiplier and fades
// to nothing at falloffMaxMultiplier times that.

LightingSystem
{
    linearFalloff 1
    falloffMinMultiplier 1.5
    falloffMaxMultiplier 3
    TopSphereColorMult 0.5
    BottomSphereColorMult 0.5
    AmbientSphereColorMult 0.5
    DirectSphereColorMult 0.5
}
