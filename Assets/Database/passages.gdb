// Doors, gates, stashes and torches that stand in the world, and the key of
// the bog-iron door. Gate and stash entries are placed by world creation;
// doors and torches come from the area blocks.
//
// An entry may name as its Base only an entry above it (or in an earlier file).

// Whoever strikes a door or a chest is startled for a moment: the noise
// gives the game away.
StatusEffectSurprisePenalty
{
    Base StatusEffectCommon
    Name "$$EffectSurprisePenalty$$"
    GroupName SurprisePenalty
    EffectType OnlyOneKeepOldResetTime
    StatChangeDefense -4
    TotalTime 3
}

// ---------------------------------------------------------------------------
// Doors. MinHealth and MaxHealth are health per difficulty point of the level.

ObjectBaseDoor
{
    Type Door
    ObjectType Door
    Name "$$ObjectDoor$$"
    ModelName Objects/door.mdl
    Solid 1
    // Half the panel's width: a closed door hides what lies behind it.
    Radius 1
    FadeTime 1.5
    DamageNoiseRange 12
}

// A plain oak door: it can be broken, is sometimes locked by a basic key and
// sometimes stuck.
ObjectDoorOak
{
    Base ObjectBaseDoor
    Name "$$ObjectDoorOak$$"
    CanAttack 1
    MinHealth 4
    MaxHealth 7
    BasicKeyChance 0.15
    StuckChance 0.05
    HitDurabilityMult 1
}

// Barred with bog iron: only its own key (or a trigger of the same name) opens it.
ObjectDoorBogIron
{
    Base ObjectBaseDoor
    Name "$$ObjectDoorBogIron$$"
    RequiresKey KeyBogIron
}

KeyBogIron
{
    Base ItemCommon
    Name "$$ItemKeyBogIron$$"
    Desc "$$ItemKeyBogIronDesc$$"
    ItemType Key
    KeyName KeyBogIron
    CanBeUsed 1
    ItemLevel 1
    CanSpawnOnVendor 0
}

// ---------------------------------------------------------------------------
// Gates. ObjectGate is the gate of a level (and of connecting pairs); the
// town gates return travellers to town; the main gate stands at the town's
// front and carries travel between known gates.

ObjectGate
{
    Type Object
    ObjectType Gate
    Name "$$ObjectGate$$"
    ModelName Objects/gate.mdl
    Solid 0
    LightColor "0.45 0.7 1"
    LightFalloff 6
}

ObjectTownGate
{
    Base ObjectGate
    Name "$$ObjectTownGate$$"
}

// A player's own gate pair: one where it was opened, one by its covenant's gate.
ObjectPlayerGate
{
    Base ObjectGate
    Name "$$ObjectPlayerGate$$"
    LightColor "0.4 0.9 0.6"
}

// A covenant's raid gate, opened before the lifestone of the town it raids.
ObjectRaidGate
{
    Base ObjectGate
    Name "$$ObjectRaidGate$$"
    LightColor "1 0.4 0.3"
}

ObjectGateMain
{
    Base ObjectGate
    Name "$$ObjectGateMain$$"
    LightFalloff 8
}

// ---------------------------------------------------------------------------
// Stashes: the player's own stash and the stash shared by every character.

ObjectPlayerStash
{
    Type Object
    Name "$$ObjectPlayerStash$$"
    ModelName Objects/chest.mdl
    Solid 1
    Stash 1
    PlayerStash 1
    SharedStash 0
}

ObjectSharedStash
{
    Base ObjectPlayerStash
    Name "$$ObjectSharedStash$$"
    PlayerStash 0
    SharedStash 1
}

// ---------------------------------------------------------------------------
// Torches. Rain counts half in winter; wind and rain are checked every
// WeatherTime seconds.

ObjectBaseTorch
{
    Type Object
    ObjectType Torch
    Name "$$ObjectTorch$$"
    ModelName Objects/torch.mdl
    Solid 1
    LightColor "1 0.6 0.25"
    LightFalloff 10
    FlickerTime 0.15
    FlickerIntensity 0.08
    FlickerMaxDistance 0.2
    EffectedByFire 1
    EffectedByIce 1
}

// A reed torch of the moor: the wind and the rain put it out.
ObjectTorchReed
{
    Base ObjectBaseTorch
    Name "$$ObjectTorchReed$$"
    MaxWind 30
    MaxRain 0.7
    WeatherTime 2
    StartOffChance 0.1
}
