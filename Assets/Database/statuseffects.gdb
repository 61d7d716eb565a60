// Quellmoor's starter status effects: the ones the starter items give, and
// the basic regeneration every character carries.
//
// Every effect is read at the level it is given at; a "PerLevel" entry adds
// its numbers once per level above 1. Names and descriptions are translation
// keys (en.trn).

// Every name table an effect reads is given here, and Alpha 1 keeps the
// holder fully visible.
StatusEffectCommon
{
    Type StatusEffect
    BaseOnly 1
    Alpha 1
    EffectType Normal
    StatusType Normal
    DamageType Physical
    RemoveOnEvent None
    Public 1
}

StatusEffectBasicRegen
{
    Base StatusEffectCommon
    Name "$$EffectBasicRegen$$"
    GroupName BasicRegen
    EffectType OnlyOneKeepOld
    BasicRegen 1
    // Once a second: the classes' regeneration numbers are per second.
    TickTime 1
    Forever 1
    Public 0
    Hide 1
}

StatusEffectWellFedPerLevel
{
    Base StatusEffectCommon
    HealthChange 0.5
}

StatusEffectWellFed
{
    Base StatusEffectCommon
    Name "$$EffectWellFed$$"
    Desc "$$EffectWellFedDesc$$"
    TextureName "Textures/Skills/seerMend.tga"
    PerLevel StatusEffectWellFedPerLevel
    GroupName WellFed
    EffectType OnlyOneKeepOldResetTime
    HealthChange 2
    TickTime 2
    TotalTime 60
    InformOthers 0
}

StatusEffectWardensFooting
{
    Base StatusEffectCommon
    Name "$$EffectWardensFooting$$"
    Desc "$$EffectWardensFootingDesc$$"
    TextureName "Textures/Skills/wardenBogHide.tga"
    GroupName WardensFooting
    EffectType OnlyOne
    ItemSetEffect 1
    Forever 1
    StatChangeDefense 6
    StatChangeResistancePhysical 4
}

StatusEffectWardensResolve
{
    Base StatusEffectCommon
    Name "$$EffectWardensResolve$$"
    Desc "$$EffectWardensResolveDesc$$"
    TextureName "Textures/Skills/wardenCleave.tga"
    GroupName WardensResolve
    EffectType OnlyOne
    ItemSetEffect 1
    Forever 1
    StatChangeStrength 3
    StatChangeVitality 3
    StatMultMaxHealth 0.1
}

// The mark every town person carries from the day the town is peopled.
EnhancementTownNpc
{
    Base StatusEffectCommon
    Name "$$EffectTownNpc$$"
    GroupName TownNpc
    EffectType OnlyOneKeepOld
    Forever 1
    Public 0
}

// The slow venom of the mire: a poison that lasts long enough for its icon to
// warn, by blinking, that it is about to wear off.
StatusEffectMireVenom
{
    Base StatusEffectCommon
    Name "$$EffectMireVenom$$"
    Desc "$$EffectMireVenomDesc$$"
    TextureName "Textures/Skills/seerTouch.tga"
    GroupName MireVenom
    EffectType OnlyOneKeepOldResetTime
    DamageType Poison
    HealthChange -0.5
    TickTime 5
    TotalTime 40
}
