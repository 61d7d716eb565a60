// The kinds of covenants, the houses that hold the towns of Quellmoor, and
// the traits they can have. Every kind builds on CovenantDefinitionBase,
// which sets each tuning key; a kind overrides what sets it apart. "Human" is
// the kind of the players' own covenants. Relations run from 0 (open hatred)
// to 100 (sworn friendship), 50 being indifference; lifestone levels are
// fractions of full health; times are in seconds, except MaxWarTime,
// MinimumTimeBetweenRaids, MediumRaidTime and LongRaidTime, in game minutes.

CovenantDefinitionBase
{
    Type Covenant
    BaseOnly 1

    // Simulated battles and how strongly relations move, by covenant difficulty
    TimeBetweenSimilatedBattlesEasy 900
    TimeBetweenSimilatedBattlesAverage 720
    TimeBetweenSimilatedBattlesHard 600
    TimeBetweenSimilatedBattlesVeryHard 480
    PositiveRelationMultEasy 1.2
    PositiveRelationMultAverage 1
    PositiveRelationMultHard 0.85
    PositiveRelationMultVeryHard 0.7
    NegativeRelationMultEasy 0.7
    NegativeRelationMultAverage 1
    NegativeRelationMultHard 1.15
    NegativeRelationMultVeryHard 1.3

    // Timings
    TimePerAdventure 600
    TimeBetweenAdventures 1800
    TimeBetweenRandomRelationChanges 300
    TimeBetweenGuardChanges 1200
    AdventureTypeTime 240
    StopRaidTime 90

    // Relation changes, each drawn between its minimum and maximum
    RelationChangeMinNonAggression 0.05
    RelationChangeMaxNonAggression 0.2
    RelationChangeMinMutualProtection 0.1
    RelationChangeMaxMutualProtection 0.3
    RelationChangeMinAlliance 0.2
    RelationChangeMaxAlliance 0.5
    RelationChangeMinNormal -0.2
    RelationChangeMaxNormal 0.2
    RelationChangeMinEnemyOfFriend -1.5
    RelationChangeMaxEnemyOfFriend -0.5
    RelationChangeMinEnemyOfEnemy 0.5
    RelationChangeMaxEnemyOfEnemy 1.5
    RelationChangeMinFriendOfEnemy -1
    RelationChangeMaxFriendOfEnemy -0.25
    RelationChangeMinLongWar 0.5
    RelationChangeMaxLongWar 2
    RelationChangeMinWarStart -25
    RelationChangeMaxWarStart -15
    RelationChangeMinRaidStart -12
    RelationChangeMaxRaidStart -6
    RelationChangeMinSignedPeaceTreaty 4
    RelationChangeMaxSignedPeaceTreaty 8
    RelationChangeMinSignedNonAggressionPact 3
    RelationChangeMaxSignedNonAggressionPact 6
    RelationChangeMinSignedMutualProtectionPact 5
    RelationChangeMaxSignedMutualProtectionPact 9
    RelationChangeMinSignedAlliance 8
    RelationChangeMaxSignedAlliance 14
    RelationChangeMinDemandRejected -6
    RelationChangeMaxDemandRejected -2
    RelationChangeDemandAcceptedMult 0.5
    RelationChangeMinTradeIgnored -2
    RelationChangeMaxTradeIgnored -0.5
    RelationChangeMinWeakLifeStone -1.5
    RelationChangeMaxWeakLifeStone -0.5
    RelationChangeMinDemandOfFriend -3
    RelationChangeMaxDemandOfFriend -1
    RelationChangeMinTradeWithEnemy -4
    RelationChangeMaxTradeWithEnemy -1.5
    RelationChangeMinKilledEnemy 0.5
    RelationChangeMaxKilledEnemy 2
    MaxDistanceThreateningMonster 40
    RelationChangeMinKilledThreateningMonster 1
    RelationChangeMaxKilledThreateningMonster 3

    // Trades
    RelationChangeEqualTrade 1
    MaxRelationChangePersistentTrade 6
    RelationChangePersistentTradeMult 0.6
    RelationChangePersistentTradeExtraMult 0.25
    RelationChangeCrapItemsMult 0.3
    MinComparisionGold 50
    RelationChangeMinDemand -4
    RelationChangeMaxDemand -1
    RelationChangeInfluenceMaxPerTrade 5
    RelationChangeMultMyInfluence 0.02
    RelationChangeMultTheirInfluence 0.015
    MinComparisionInfluenceNumKills 10
    GenericValueChunkPercent 0.1
    RelationChangeCrystalsMaxPerTrade 5
    RelationChangeMultMyCrystals 0.01
    RelationChangeMultTheirCrystals 0.008
    MinComparisionCrystals 25

    // War, raids and treaties
    MaxWarTime 1440
    MaxWarRelation 20
    RelationStartRaidEasy 10
    RelationStartRaidAverage 15
    RelationStartRaidHard 20
    RelationStartRaidVeryHard 25
    RelationForPeaceTreatyEasy 30
    RelationForPeaceTreatyAverage 35
    RelationForPeaceTreatyHard 40
    RelationForPeaceTreatyVeryHard 45
    RelationForNonAggresionPact 55
    RelationForMutualProtectionPact 68
    RelationForAlliance 82
    RelationForAdventure 60
    RelationForAdventureMin 45
    RelationForAdventureChangeLowerLevel -1.5
    RelationForAdventureChangeHigherLevel 2
    MaxWeakLifeStone 0.3
    RaidChanceMultBadRelations 1.6
    RaidChanceMultEnemyOfAlly 1.4
    RaidChanceMultEnemyRaiding 1.3
    RaidChanceMultEnemyBeingRaided 1.5
    RaidChanceMultBeingRaided 0.4
    RaidChanceMultRaidedLately 0.6
    RaidChanceMultLifeStoneDanger 0.1
    RaidChanceMultLifeStoneThreatened 0.4
    RaidChanceMultLifeStoneDamaged 0.75
    RaidChanceMultEnemyRaidingFriendTrade 1.1
    RaidChanceMultEnemyRaidingFriendNonAggressionPact 1.2
    RaidChanceMultEnemyRaidingFriendMutualProtectionPact 1.6
    RaidChanceMultEnemyRaidingFriendAlliance 2
    RaidChanceMultEnemyBeingRaidedByFriendTrade 1.1
    RaidChanceMultEnemyBeingRaidedByFriendNonAggressionPact 1.2
    RaidChanceMultEnemyBeingRaidedByFriendMutualProtectionPact 1.5
    RaidChanceMultEnemyBeingRaidedByFriendAlliance 1.8
    MinimumTimeBetweenRaids 180
    SlowStartTime 1800
    LifeStoneDangerLevel 0.25
    LifeStoneThreatenedLevel 0.5
    LifeStoneDamagedLevel 0.8
    StopRaidChanceChangeLifeStoneDanger 0.5
    StopRaidChanceChangeLifeStoneThreatened 0.25
    StopRaidChanceChangeLifeStoneDamaged 0.1
    StopRaidChanceChangeWinningRaid -0.1
    StopRaidChanceChangeWinningRaidWell -0.2
    StopRaidChanceChangeLosingRaid 0.15
    StopRaidChanceChangeLosingRaidBadly 0.35
    StopRaidChanceChangeBeingRaided 0.3
    StopRaidChanceChangeMediumRaid 0.1
    StopRaidChanceChangeLongRaid 0.25
    WinningRaidLifeStoneDifference 0.1
    WinningRaidWellLifeStoneDifference 0.3
    MediumRaidTime 20
    LongRaidTime 45

    // Traits: how many a covenant of a kind ends up with (each kind names its own)
    NumTraits 2

    // Demands, cancelled treaties and offers
    BaseDemandValue 150
    RelationChangeCancelledTreatyNone 0
    RelationChangeCancelledTreatyPeace -10
    RelationChangeCancelledTreatyWar 0
    RelationChangeCancelledTreatyRaid 0
    RelationChangeCancelledTreatyNonAggressionPact -6
    RelationChangeCancelledTreatyMutualProtectionPact -9
    RelationChangeCancelledTreatyAlliance -14
    RelationChangeCancelledTreatyGiveBribe 0
    RelationChangeCancelledTreatyDemandBribe 0
    RelationChangeCancelledTreatyBreakTreaty -4
    RelationChangeCancelledTreatyBreakTradeRoute -3
    CancelledTreatyMultiplierNotMe 0.5
    TotalTradeChance 0.3
    TradeRelationFearMult 0.5

    // Chance lines: the chance at a relation (plus weighted fear) of 0 and of 100
    DemandChanceStartX 0
    DemandChanceStartY 0.6
    DemandChanceEndX 100
    DemandChanceEndY 0.05
    TradeChanceStartX 0
    TradeChanceStartY 0.1
    TradeChanceEndX 100
    TradeChanceEndY 0.7
    GiftChanceStartX 0
    GiftChanceStartY 0
    GiftChanceEndX 100
    GiftChanceEndY 0.4
    RumorChanceStartX 0
    RumorChanceStartY 0.5
    RumorChanceEndX 100
    RumorChanceEndY 0.05
    RumorChanceQuick 0.5
    RumorChancePlanned 0.35
    RumorChanceCrafted 0.15
    ItemTradeChanceWithPlayer 0.4
    GiftChanceWithPlayer 0.2
    DemandChanceWithPlayer 0.25

    // Fear
    BaseFear 10
    MaxFear 100
    FearMultLifeStoneDamaged 1.2
    FearMultLifeStoneThreatened 1.5
    FearMultLifeStoneDanger 2
    FearMultWinningRaidWell 0.6
    FearMultWinningRaid 0.8
    FearMultLosingRaidBadly 1.6
    FearMultLosingRaid 1.25
    FearMultWinningWarWell 0.6
    FearMultWinningWar 0.8
    FearMultLosingWarBadly 1.7
    FearMultLosingWar 1.3
    FearMultAlreadyRaidingSomeone 1.2
    FearMultEnemyAlreadyRaidingSomeone 0.8
    FearMultBeingRaided 1.4
    FearMultEnemyBeingRaided 0.7
    FearMultOtherWars 1.2
    FearMultEnemyOtherWars 0.85
    FearMultProtectionPacts 0.85
    FearMultEnemyProtectionPacts 1.2
    FearMultAlliances 0.75
    FearMultEnemyAlliances 1.3
    MinPowerDiff 0.1
    MaxPowerDiff 3
    TradeFactorRelation 0.6
    TradeFactorFear 0.4
    DemandFactorRelationCutoff 35
    DemandFactorRelation 0.5
    DemandFactorFear 0.5

    // Resurrection of members, in seconds
    MinRezTime 30
    MaxRezTime 90
    HeroRezTimeMult 2

    // Trade routes, by size
    RelationChangeTradeRouteStartNone 0
    RelationChangeTradeRouteStartTiny 1
    RelationChangeTradeRouteStartSmall 2
    RelationChangeTradeRouteStartMedium 3
    RelationChangeTradeRouteStartLarge 4.5
    RelationChangeTradeRouteStartHuge 6
    RelationChangeCancelledTradeRouteNone 0
    RelationChangeCancelledTradeRouteTiny -1
    RelationChangeCancelledTradeRouteSmall -2
    RelationChangeCancelledTradeRouteMedium -3.5
    RelationChangeCancelledTradeRouteLarge -5
    RelationChangeCancelledTradeRouteHuge -7
    RelationForTradeRouteNone 0
    RelationForTradeRouteTiny 45
    RelationForTradeRouteSmall 52
    RelationForTradeRouteMedium 60
    RelationForTradeRouteLarge 68
    RelationForTradeRouteHuge 76
    RelationChangeTradeRouteVariance 0.25
    CancelledTradeRouteMultiplierNotMe 0.5

    // Agreeing to what another covenant asks
    RelationForAgreementBreakTrade 70
    RelationForAgreementBreakTreaty 75
    RelationForAgreementPeace 55
    RelationForAgreementWar 80
    AgreementBreakTradeMultNone 1
    AgreementBreakTradeMultTiny 1
    AgreementBreakTradeMultSmall 0.9
    AgreementBreakTradeMultMedium 0.8
    AgreementBreakTradeMultLarge 0.65
    AgreementBreakTradeMultHuge 0.5
    AgreementBreakTreatyMultNone 1
    AgreementBreakTreatyMultPeace 0.8
    AgreementBreakTreatyMultWar 1
    AgreementBreakTreatyMultRaid 1
    AgreementBreakTreatyMultNonAggressionPact 0.7
    AgreementBreakTreatyMultMutualProtectionPact 0.5
    AgreementBreakTreatyMultAlliance 0.3
    AgreementBreakTreatyMultGiveBribe 1
    AgreementBreakTreatyMultDemandBribe 1
    AgreementBreakTreatyMultBreakTreaty 1
    AgreementBreakTreatyMultBreakTradeRoute 1
    AgreementPeaceMult 1.1
    AgreementWarMult 0.7
    AgreementPeaceMinRelation 30
    AgreementWarMaxRelation 25

    // What an offer contains
    GiftChanceInfluence 0.4
    GiftChanceCrystals 0.6
    DemandChanceInfluence 0.35
    DemandChanceCrystals 0.65
    DemandChancePeace 0.2
    DemandChanceWar 0.15
    DemandChanceBreakTreaty 0.1
    DemandChanceBreakTradeRoute 0.1
    TradeChanceItem 0.5
    TradeChancePeace 0.25
    TradeChanceWar 0.15
    TradeChanceBreakTreaty 0.1
    TradeChanceBreakTradeRoute 0.1
    AgreementBonusMinRelation 70
    AgreementBonusMult 1.25

    // What a covenant starts with
    StartNumRecruitsPerLevel 0.4
    StartRecruitMinLevelPercent 0.6
    StartRecruitMaxLevelPercent 0.9
    StartMoneyDropsBase 20
    StartMoneyDropsPerLevel 4
    StartNumRandomItems 3
    StartRandomItemMagicChance 25
    StartRandomItemMinSpread -2
    StartRandomItemMaxSpread 1
    StartNumRelicsPerLevel 0.25
    // BaseStartItem: the items every starting member is given (covenanttowns.gdb)

    // Battles, quests, the lifestone and difficulty
    ChestChancePerBattle 0.15
    QuestChancePerBattle 0.1
    QuestXpMultMin 0.8
    QuestXpMultMax 1.2
    LifestoneHealthMult 1
    LifestoneRegenMult 1
    // The lowest world difficulty (0 Normal) on which a kind appears.
    MinDifficultyLevel 0
    MinDifficultyModifier 0.9
    MaxDifficultyModifier 1.1

    // Mood bands: a relation below each maximum takes that band's name
    MoodMaxValue 15
    MoodName Hateful
    MoodMaxValue 35
    MoodName Hostile
    MoodMaxValue 50
    MoodName Wary
    MoodMaxValue 65
    MoodName Neutral
    MoodMaxValue 85
    MoodName Friendly
    MoodMaxValue 101
    MoodName Devoted

    // Guards, hate, selling and trade-route costs
    MinGuardBoost 0.5
    IgnoreMinGuardBoostMult 2
    DamageForgetPerSec 0.5
    MaxNaturalHate 0.5
    FriendNaturalHateMult 0.5
    EnemyNaturalHateMult 1.5
    NaturalHateMult 1
    SellPercent 0.35
    TradeAdvantage 1.1
    CrystalsPercentNeededForTradeRoute 0.2

    // Shared adventures, rumours and shared raids
    SharedAdventureXp 200
    RelationChangeSharedAdventureXp 0.01
    SharedAdventureJealousMinRelation 40
    RelationChangeSharedAdventureJealous -2
    RelationChangeSharedAdventureDeath -3
    RelationChangeSharedAdventurePartnerDeath -1
    RelationChangeMinStartedRumor -8
    RelationChangeMaxStartedRumor -3
    CloseToWantingTreaty 5
    CloseToWantingTradeRoute 5
    SharedRaidMinTotalDamagePercent 0.2
    SharedRaidMinDamagePercent 0.05
    SharedRaidSuccessMinRelation 2
    SharedRaidSuccessMaxRelation 5
    SharedRaidFailureMinRelation -3
    SharedRaidFailureMaxRelation -1

    // Alerts
    AlertTime 60
    AlertAdventureTypeTimeMult 0.5
    DestroyBonusIfRaiding 1.5

    // What a covenant says in diplomacy: DiplomacyTextResponse + the response,
    // optionally + the mood band it is in towards the listener. One line of
    // the key is picked at random.
    DiplomacyTextResponseOfferGood "That seems a fair bargain."
    DiplomacyTextResponseOfferGood "We could agree to that."
    DiplomacyTextResponseOfferClose "Nearly. Sweeten it a little."
    DiplomacyTextResponseOfferBad "You insult us with this."
    DiplomacyTextResponseOfferBadHateful "Take your scraps back to your own midden."
    DiplomacyTextResponseTrade "We propose a bargain."
    DiplomacyTextResponseGift "Accept this, as a token of our regard."
    DiplomacyTextResponseDemand "You will give us what we ask, or regret it."
    DiplomacyTextResponseDemandDevoted "Old friend, we must ask something of you."
    DiplomacyTextResponseTradeAccepted "Done. May the road stay dry."
    DiplomacyTextResponseTradeRejected "No. That is not a trade we will make."
    DiplomacyTextResponseDemandAccepted "Very well. Take it, and go."
    DiplomacyTextResponseDemandRejected "We will not be bullied."
    DiplomacyTextResponseTradeAcceptedConfirmation "Our clerks will see it done."
    DiplomacyTextResponseTradeRejectedConfirmation "So be it."
    DiplomacyTextResponseDemandAcceptedConfirmation "A wise choice."
    DiplomacyTextResponseDemandRejectedConfirmation "You will remember this day."
    DiplomacyTextResponseOfferExpired "That offer is no longer on the table."
    DiplomacyTextResponseNoTradePossible "There is nothing you could give us for that."
    DiplomacyTextResponseCantAfford "Our coffers cannot bear it."
    DiplomacyTextResponseDontWant "We have no use for that."
    DiplomacyTextResponseGiftAccepted "We thank you for your generosity."
}

// The players' own covenants. They take no traits and are steered by their
// players, so only what the game reads of every covenant differs here.
Human
{
    Base CovenantDefinitionBase
    ShortName "House"
    SmallCrestName "Textures/Crests/humanSmall.tga"
    CrestName "Textures/Crests/human.tga"
    Color SteelBlue
    NumTraits 0
    MinRezTime 20
    MaxRezTime 60
    HeroRezTimeMult 1.5
    LifestoneHealthMult 1
    LifestoneRegenMult 1
    StartingRelationHuman 50
    StartingRelationFenwardens 50
    StartingRelationAshcourt 50
    StartingRelationMillreach 50
}

// Keepers of the causeways across the fens: slow to anger, shrewd traders,
// and unforgiving once a war has begun.
Fenwardens
{
    Base CovenantDefinitionBase
    ShortName "Fen"
    SmallCrestName "Textures/Crests/fenwardensSmall.tga"
    CrestName "Textures/Crests/fenwardens.tga"
    Color DarkOliveGreen
    NumTraits 2
    Trait TraitThrifty
    TotalTradeChance 0.4
    TradeChanceStartY 0.15
    TradeChanceEndY 0.8
    RelationChangeMinWarStart -30
    RelationChangeMaxWarStart -20
    RelationChangeMinLongWar 0.25
    RelationChangeMaxLongWar 1
    LifestoneHealthMult 1.2
    LifestoneRegenMult 0.9
    StartingRelationHuman 50
    StartingRelationFenwardens 55
    StartingRelationAshcourt 40
    StartingRelationMillreach 60
    DiplomacyTextResponseTradeAccepted "Agreed. The causeways are open to you."
}

// Lords of the burnt hills: proud, quick to demand and quick to draw steel.
Ashcourt
{
    Base CovenantDefinitionBase
    ShortName "Ash"
    SmallCrestName "Textures/Crests/ashcourtSmall.tga"
    CrestName "Textures/Crests/ashcourt.tga"
    Color FireBrick
    NumTraits 2
    Trait TraitWarlike
    TotalTradeChance 0.35
    DemandChanceStartY 0.8
    DemandChanceEndY 0.15
    GiftChanceEndY 0.2
    RelationChangeMinNormal -0.4
    RelationChangeMaxNormal 0.1
    MaxNaturalHate 0.6
    LifestoneHealthMult 1
    LifestoneRegenMult 1
    StartingRelationHuman 45
    StartingRelationFenwardens 40
    StartingRelationAshcourt 55
    StartingRelationMillreach 36
    DiplomacyTextResponseDemand "Ashcourt takes what it is owed."
    DiplomacyTextResponseDemandRejectedConfirmation "Then we will come for it."
}

// Millers and beekeepers of the river bends: generous, patient and devout.
Millreach
{
    Base CovenantDefinitionBase
    ShortName "Mill"
    SmallCrestName "Textures/Crests/millreachSmall.tga"
    CrestName "Textures/Crests/millreach.tga"
    Color Goldenrod
    NumTraits 2
    Trait TraitPeaceable
    Trait TraitDevout
    TotalTradeChance 0.45
    GiftChanceStartY 0.1
    GiftChanceEndY 0.6
    DemandChanceStartY 0.3
    MaxNaturalHate 0.3
    LifestoneHealthMult 1.1
    LifestoneRegenMult 1.2
    StartingRelationHuman 55
    StartingRelationFenwardens 60
    StartingRelationAshcourt 40
    StartingRelationMillreach 65
    DiplomacyTextResponseGift "From our granaries to yours."
    DiplomacyTextResponseGiftAccepted "Bless you. The bees will sing of it."
}

// Traits. A factor that a trait does not name stays 1.

TraitThrifty
{
    Type CovenantTrait
    Name "Thrifty"
    Desc "Counts every crystal twice: better taxes and trades, meaner gifts."
    TextureName "Textures/Traits/thrifty.tga"
    CovMultTaxes 1.15
    CovMultTrading 1.2
    CovMultGifts 0.6
}

TraitWarlike
{
    Type CovenantTrait
    Name "Warlike"
    Desc "Quick to draw steel and slow to make peace."
    TextureName "Textures/Traits/warlike.tga"
    CovMultStartWar 1.6
    CovMultStartRaid 1.4
    CovMultDiplomacyPositive 0.75
    CovMultDiplomacyNegative 1.3
    ConflictingTrait TraitPeaceable
}

TraitPeaceable
{
    Type CovenantTrait
    Name "Peaceable"
    Desc "Never the first to declare war."
    TextureName "Textures/Traits/peaceable.tga"
    CovMultStartWar 0
    CovMultStartRaid 0.5
    CovMultDiplomacyPositive 1.25
    ConflictingTrait TraitWarlike
}

TraitDevout
{
    Type CovenantTrait
    Name "Devout"
    Desc "Tends its lifestone before all else."
    TextureName "Textures/Traits/devout.tga"
    CovMultLifeStone 1.3
    CovMultHonor 1.2
    CovMultAdventure 0.85
}

// Factions. Reputations run from 0 to 100; below 20 a faction hates, below
// 40 it dislikes, from 60 it likes and from 80 it loves. A kill costs the
// killer one point with the victim's faction, and something of its standing
// with the victim's friends.

FactionSystem
{
    MaxHateReputation 20
    MaxDislikeReputation 40
    MinLikeReputation 60
    MinLoveReputation 80
    ChangePerKill -1
    PlayerFactionName Players
    NpcFactionName Townsfolk
}

Players
{
    Type Faction
    Name "Adventurers"
    DefaultReputation 50
    ReputationWith Townsfolk
    ReputationTownsfolk 70
    ReputationWith Wilds
    ReputationWilds 10
    ReputationWith Drowned
    ReputationDrowned 10
}

Townsfolk
{
    Type Faction
    Name "Townsfolk"
    DefaultReputation 50
    ReputationWith Players
    ReputationPlayers 70
    ReputationWith Wilds
    ReputationWilds 10
    ReputationWith Drowned
    ReputationDrowned 10
}

Wilds
{
    Type Faction
    Name "Beasts of the Wilds"
    DefaultReputation 50
    ReputationWith Players
    ReputationPlayers 10
    ReputationWith Townsfolk
    ReputationTownsfolk 10
}

Drowned
{
    Type Faction
    Name "The Drowned"
    DefaultReputation 50
    ReputationWith Players
    ReputationPlayers 10
    ReputationWith Townsfolk
    ReputationTownsfolk 10
}
