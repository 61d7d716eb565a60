// Combat tuning, and the status effects the combat rules hand out: the
// lingering part of each kind of damage, deep wounds and stunning blows.
//
// A lingering effect is given at a level equal to the damage it carries; its
// per-level entry spreads that damage over its ticks.

CombatSystem
{
    CombatEventTime 3
}

CombatEffectBase
{
    Type StatusEffect
    BaseOnly 1
    Alpha 1
    EffectType Combine
    StatusType Normal
    DamageType Physical
    RemoveOnEvent None
    Public 1
    TickTime 1
    TotalTime 2
    // The status effect row shows this icon for every lingering hurt.
    TextureName "Textures/Skills/seerMarshBolt.tga"
}

// Two ticks of half the level each.
CombatLingeringPerLevel
{
    Base CombatEffectBase
    HealthChange -0.5
}

StatusEffectBasicPhysical
{
    Base CombatEffectBase
    Name "$$EffectBleeding$$"
    GroupName LingeringPhysical
    PerLevel CombatLingeringPerLevel
    HealthChange -0.5
}

StatusEffectBasicFire
{
    Base CombatEffectBase
    Name "$$EffectBurning$$"
    GroupName LingeringFire
    DamageType Fire
    PerLevel CombatLingeringPerLevel
    HealthChange -0.5
}

StatusEffectBasicCold
{
    Base CombatEffectBase
    Name "$$EffectChilled$$"
    GroupName LingeringCold
    DamageType Cold
    PerLevel CombatLingeringPerLevel
    HealthChange -0.5
}

StatusEffectBasicPoison
{
    Base CombatEffectBase
    Name "$$EffectPoisoned$$"
    GroupName LingeringPoison
    DamageType Poison
    PerLevel CombatLingeringPerLevel
    HealthChange -0.5
}

StatusEffectBasicLightning
{
    Base CombatEffectBase
    Name "$$EffectShocked$$"
    GroupName LingeringLightning
    DamageType Lightning
    PerLevel CombatLingeringPerLevel
    HealthChange -0.5
}

StatusEffectBasicMagic
{
    Base CombatEffectBase
    Name "$$EffectDrained$$"
    GroupName LingeringMagic
    DamageType Magic
    PerLevel CombatLingeringPerLevel
    HealthChange -0.5
}

// Five ticks of a fifth of the level each.
CombatDeepWoundPerLevel
{
    Base CombatEffectBase
    HealthChange -0.2
}

StatusEffectDeepWound
{
    Base CombatEffectBase
    Name "$$EffectDeepWound$$"
    GroupName DeepWound
    EffectType OnlyOne
    TotalTime 5
    PerLevel CombatDeepWoundPerLevel
    HealthChange -0.2
}

StatusEffectStunningBlow
{
    Base CombatEffectBase
    Name "$$EffectStunned$$"
    GroupName StunningBlow
    EffectType OnlyOneKeepOldResetTime
    TickTime 0
    TotalTime 1.5
    CantAttack 1
    CantMove 1
    CantUseSkills 1
}
