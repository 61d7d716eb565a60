// Quellmoor's world: the adventure, its three sizes, the one stretch of land
// it is laid out from and the Areas that stretch is made of.
//
// A size's Width is at least the widest Area and its Height at least the
// Sections times SectionLevelDepth. Every Area's level sizes are 1 or more.

// ---------------------------------------------------------------------------
// The adventure. An empty WorldName starts "World".

World
{
    Type Adventure
    Name "The Vale of Quellmoor"
    // The story the set-up menus and the world history show.
    TextFile "History/World.txt"
    WorldSize WorldSizeStandard
    WorldSize WorldSizeSmall
    WorldSize WorldSizeLarge
    Section SectionVale
    NumSecretLevels 0
    PlayerLives 3
    NumSecrets 0
    GreatTimeInSeconds 14400
    GreatTimeScoreMult 1.5
    GoodTimeInSeconds 28800
    GoodTimeScoreMult 1.2
}

// ---------------------------------------------------------------------------
// Sizes: grid columns and rows, rows per Section and how many levels a
// Section places at least (its MinLevels times SectionMinLevelsMult).

WorldSizeStandard
{
    Name "Standard"
    Width 5
    Height 8
    SectionLevelDepth 6
    SectionMinLevelsMult 1
    DepthMult 1
}

WorldSizeSmall
{
    Name "Small"
    Width 3
    Height 5
    SectionLevelDepth 4
    SectionMinLevelsMult 0.6
    DepthMult 1
}

WorldSizeLarge
{
    Name "Large"
    Width 7
    Height 12
    SectionLevelDepth 9
    SectionMinLevelsMult 1.6
    DepthMult 1.5
}

// ---------------------------------------------------------------------------
// The vale: the town at its foot, fen woods and mires up its length, caves in
// the hills and barrow crypts below.

SectionVale
{
    StartArea AreaQuellmoorTown
    Area AreaFenwood
    Area AreaFenwood
    Area AreaFenwood
    Area AreaMirefen
    Area AreaMirefen
    Area AreaMirefen
    Area AreaHollowCaves
    Area AreaHollowCaves
    Dungeon AreaBarrowCrypt
    Dungeon AreaBarrowCrypt
    Dungeon AreaBarrowCrypt
    MinLevels 12
    MonsterLevelsFromDepth 1
    MonsterLevelsFromWidth 0.5
    MonsterLevelsFromLength 6
}

// ---------------------------------------------------------------------------
// Areas. AreaBase holds what every Area shares and is never an Area itself.

AreaBase
{
    BaseOnly 1
    MinWidth 1
    MaxWidth 1
    MinHeight 1
    MaxHeight 1
    MinDepth 1
    MaxDepth 1
    RandomLevelGenerator Normal
    DaySunColor "1 0.96 0.88"
    DaySunIntensity 1
    NightSunColor "0.35 0.4 0.6"
    NightSunIntensity 0.8
    ColorVariation "0.03 0.03 0.03"
    ColorIntensityVariation 0.05
    ColorTransitionTime 30
    SpawnGate 0
    WeatherIntensityMult 0
    MaxBlockFailures 4
    MaxLevelFailures 4
    AutoMap 1
    MonsterChanceNormal 1
    MonsterNightChanceNormal 1
}

// The town: level 0. Positions are in world units on its level (256 x 256).
AreaQuellmoorTown
{
    Base AreaBase
    Type Area
    Name "Quellmoor"
    AreaFileName "Levels/QuellmoorTown.ara"
    MusicName "Sounds/Music/town.ogg"
    DefaultShader "Shaders/GroundTownCobble.sdr"
    DefaultMapShader "Shaders/GroundTownCobble.sdr"
    MonsterChancePerBlock 0
    SpawnChance 1
    TownCenterPosition "128 128"
    PlayerGatePosition "120 144"
    PlayerStashPosition "136 144"
    SharedStashPosition "144 144"
    TownFrontGatePosition "128 240"
    TownGatePosition "96 112"
    TownGatePosition "160 112"
    FaceNpcsTowardsTownCenter 1
    NpcPosition "104 128"
    NpcPosition "152 128"
    NpcPosition "128 104"
    NpcPosition "100 152"
    NpcPosition "156 152"
    NpcPosition "110 110"
    NpcPosition "146 110"
    NpcPosition "112 140"
    NpcPosition "144 118"
    // The recruit place, by the player's gate.
    NpcPosition "128 156"
    NpcDirection East
    NpcDirection West
    NpcDirection NorthEast
    NpcDirection East
    NpcDirection West
    NpcDirection SouthEast
    NpcDirection SouthWest
    NpcDirection East
    NpcDirection West
    NpcDirection North
}

AreaWildBase
{
    Base AreaBase
    BaseOnly 1
    MonsterChancePerBlock 0.4
    // One or two leaders a block, each with its followers: beside the
    // town a new character meets a pack or two at a time, not a crowd.
    MinMonstersPerBlock 1
    MaxMonstersPerBlock 2
    NumMonsterTypesToUse 2
    MinMonsterLevelOffset -1
    MaxMonsterLevelOffset 1
    SpawnChance 1
    DungeonChance 0.25
    CanBePurged 1
    TrapsAllowed 1
}

AreaFenwood
{
    Base AreaWildBase
    Type Area
    Name "Fenwood"
    WeatherIntensityMult 1
    AreaFileName "Levels/Fenwood.ara"
    SoundFileName "Sounds/Levels/fenwood.lsb"
    DefaultShader "Shaders/GroundFenGrass.sdr"
    DefaultMapShader "Shaders/GroundFenGrass.sdr"
    MaxWidth 2
    MaxHeight 2
    MonsterSpawn ArchetypeFenHound
    MonsterSpawn ArchetypeMarshWisp
    // About one marsh light every half a minute (the chance is drawn each tick).
    AmbientCreature ProjectileMarshLight
    AmbientCreatureChance 0.0017
}

AreaMirefen
{
    Base AreaWildBase
    Type Area
    Name "Mirefen"
    WeatherIntensityMult 1
    AreaFileName "Levels/Mirefen.ara"
    DefaultShader "Shaders/GroundMireMud.sdr"
    DefaultMapShader "Shaders/GroundMireMud.sdr"
    MaxWidth 2
    MonsterSpawn ArchetypeMireShambler
    MonsterSpawn ArchetypeMarshWisp
    // About one marsh light every half a minute (the chance is drawn each tick).
    AmbientCreature ProjectileMarshLight
    AmbientCreatureChance 0.0017
}

AreaHollowCaves
{
    Base AreaWildBase
    Type Area
    Name "Hollow Caves"
    AreaFileName "Levels/HollowCaves.ara"
    DefaultShader "Shaders/GroundCaveStone.sdr"
    DefaultMapShader "Shaders/GroundCaveStone.sdr"
    RandomLevelGenerator Cave
    MinBlocks 12
    MaxHeight 2
    MonsterSpawn ArchetypeFenHound
    MonsterSpawn ArchetypeMireShambler
    NightSunColor "0.3 0.3 0.35"
    DayAndNightSameColor 1
}

// Crypts under the barrows: chains below the surface levels.
AreaBarrowCrypt
{
    Base AreaWildBase
    Type Area
    Name "Barrow Crypt"
    AreaFileName "Levels/BarrowCrypt.ara"
    DefaultShader "Shaders/GroundCryptFlag.sdr"
    DefaultMapShader "Shaders/GroundCryptFlag.sdr"
    RandomLevelGenerator Dungeon
    MinBlocks 10
    MinDepth 1
    MaxDepth 3
    DungeonChance 0
    MonsterSpawn ArchetypeMireShambler
    MonsterSpawn ArchetypeMarshWisp
    DaySunColor "0.45 0.42 0.4"
    DayAndNightSameColor 1
}

// ---------------------------------------------------------------------------
// The weather: rain fronts that set in over the open wild areas (those with a
// WeatherIntensityMult above 0), grow for a minute or two, rain for a few
// minutes, fade and drift on. Lightning, tornadoes and puddles stay off: their
// chances are 0 until the content has their effects.

Weather
{
    MinFrontStartTime 120
    MaxFrontStartTime 300
    MaxFronts 3
    FrontChance 0.5
    MinFrontIntensity 0.3
    MaxFrontIntensity 1
    MaxTotalIntensity 1
    MaxFrontWindSpeed 40
    MaxTotalWindSpeed -1
    MinFrontFadeUpTime 60
    MaxFrontFadeUpTime 120
    MinFrontTime 180
    MaxFrontTime 420
    MinFrontFadeDownTime 60
    MaxFrontFadeDownTime 120
    MinIntensityChange -0.1
    MaxIntensityChange 0.1
    MinWindVelocityChange -5
    MaxWindVelocityChange 5
    RandomChangeTime 30
    MinFrontSpeed 2
    MaxFrontSpeed 6
    MinFrontMinDistance 0.5
    MaxFrontMinDistance 1
    MinFrontMaxDistance 1.5
    MaxFrontMaxDistance 2.5
    BaseRealLightningChance 0
    BaseTornadoChance 0
    TornadoTryTime 30
    TornadoTime 20
    BasePuddleChance 0
    // What the player hears and sees of it.
    LowestSunlightMult 0.6
    SoundLightRain "Sounds/Ambience/rainLight.ogg"
    SoundMediumRain "Sounds/Ambience/rainMedium.ogg"
    SoundHardRain "Sounds/Ambience/rainHard.ogg"
    SoundThunder "Sounds/Ambience/thunder.ogg"
    LightRainMinIntensity 0.05
    MediumRainMinIntensity 0.4
    HardRainMinIntensity 0.75
    RainSoundFadeTime 2
    LightningCheckTime 10
    BaseLightningChance 0
    MaxLightningIntensity 0.8
    MaxThunderTime 6
    LightningString "aazzaaamzaa"
}

// ---------------------------------------------------------------------------
// World modifiers of the world options. None carries a SpawnChance, so a new
// world never draws them at random: they come only from the player's choice
// of pace, town pace and danger. A quicker pace brings quests, events and
// returning monsters sooner; the town pace sets how soon the townsfolk move
// on to their next activity.

WorldModifierVerySlowPace
{
    Type WorldModifier
    Name "$$WorldModifierVerySlowPace$$"
    ModifiedNumberMultQuestEventTime 0.5
    ModifiedNumberMultRespawnTime 0.5
}

WorldModifierSlowPace
{
    Type WorldModifier
    Name "$$WorldModifierSlowPace$$"
    ModifiedNumberMultQuestEventTime 0.25
    ModifiedNumberMultRespawnTime 0.25
}

// The pace the game is tuned for: changes nothing.
WorldModifierNormalPace
{
    Type WorldModifier
    Name "$$WorldModifierNormalPace$$"
    Secret 1
}

WorldModifierFastPace
{
    Type WorldModifier
    Name "$$WorldModifierFastPace$$"
    ModifiedNumberMultQuestEventTime -0.25
    ModifiedNumberMultRespawnTime -0.25
}

WorldModifierVeryFastPace
{
    Type WorldModifier
    Name "$$WorldModifierVeryFastPace$$"
    ModifiedNumberMultQuestEventTime -0.5
    ModifiedNumberMultRespawnTime -0.5
}

WorldModifierSlowNpcPace
{
    Type WorldModifier
    Name "$$WorldModifierSlowNpcPace$$"
    ModifiedNumberMultActivityTime 0.5
}

WorldModifierNormalNpcPace
{
    Type WorldModifier
    Name "$$WorldModifierNormalNpcPace$$"
    Secret 1
}

WorldModifierFastNpcPace
{
    Type WorldModifier
    Name "$$WorldModifierFastNpcPace$$"
    ModifiedNumberMultActivityTime -0.5
}

// More and rarer monsters, worth more experience.
WorldModifierDangerousMonsters
{
    Type WorldModifier
    Name "$$WorldModifierDangerousMonsters$$"
    ModifiedNumberMultMonsters 0.25
    ModifiedNumberMultMonsterRarity 0.5
    ModifiedNumberMultExperience 0.25
}
