// Quellmoor's skills, skill trees and the status effects and projectiles
// they name.
//
// A skill's PerLevel entry must come before the skill: a name is matched only
// against skills already read. SkillCommon holds the names every skill is
// read with (a skill entry that leaves one out gets the default and a log
// line); StatusEffectSkillCommon does the same for the skills' effects.
// Names and descriptions are translation keys (en.trn); a skill's BaseName
// heads its tooltip.

SkillCommon
{
    Type Skill
    BaseOnly 1
    SkillType DirectDamage
    RequiredEnemyStatus Normal
    EnemyEvent None
    ProjDamageType Physical
    DamageType Physical
    StatReq None
    StatChangePerAttributeStat None
    StatChangePerAttributeAttribute None
    UpgradeItemType Other
}

StatusEffectSkillCommon
{
    Type StatusEffect
    BaseOnly 1
    Alpha 1
    EffectType OnlyOne
    StatusType Normal
    DamageType Physical
    RemoveOnEvent None
}

// Status effects that skills give.

StatusEffectRallyPerLevel
{
    Base StatusEffectSkillCommon
    TotalTime 2
    StatChangeDefense 2
}

StatusEffectRally
{
    Base StatusEffectSkillCommon
    Name "$$StatusEffectRally$$"
    Desc "$$StatusEffectRallyDesc$$"
    GroupName Rally
    PerLevel StatusEffectRallyPerLevel
    TotalTime 20
    StatChangeDefense 8
    StatChangeBlock 5
}

StatusEffectWispBound
{
    Base StatusEffectSkillCommon
    Name "$$StatusEffectWispBound$$"
    Desc "$$StatusEffectWispBoundDesc$$"
    GroupName WispBound
    Public 0
    Forever 1
}

// Projectiles that skills fire. Each names a model: without one a shot
// flies unseen, and a player is hurt from nowhere.

ProjectileMarshBolt
{
    Type Projectile
    ModelName Projectiles/bolt.mdl
    ProjectileType Normal
    Speed 18
    Life 2
    RemoveIfNoEnemy 1
}

ProjectileReedArrow
{
    Type Projectile
    ModelName Projectiles/arrow.mdl
    ProjectileType Normal
    Speed 26
    Life 1.5
    RemoveIfNoEnemy 1
}

ProjectileWispSpark
{
    Type Projectile
    ModelName Projectiles/bolt.mdl
    ProjectileType Normal
    Speed 14
    Life 2
    RemoveIfNoEnemy 1
}

// The marsh lights that drift past a player over the fens: they harm nothing,
// pass through whatever stands in their way and keep drifting while seen.
ProjectileMarshLight
{
    Type Projectile
    ModelName Projectiles/bolt.mdl
    ProjectileType Straight
    UseDirectionToTarget 1
    Speed 24
    Life 45
    NoDamage 1
    DontFindVictims 1
    FadeOut 1
}

// Warden: the Bulwark tree.

SkillWardenStrike
{
    Base SkillCommon
    Name "$$SkillWardenStrike$$"
    BaseName "$$SkillWardenStrike$$"
    Desc "$$SkillWardenStrikeDesc$$"
    TextureName Skills/wardenStrike
    BasicSkill 1
    BasicAttack 1
    Attack 1
    NeedsEnemy 1
    CanAutoAttack 1
    MaxRange 1.5
    BasePriority 1
}

SkillWardenCleavePerLevel
{
    Base SkillCommon
    MinDamage 2
    MaxDamage 3
    DamageInflation 0.05
    Power 1
}

SkillWardenCleave
{
    Base SkillCommon
    Name "$$SkillWardenCleave$$"
    BaseName "$$SkillWardenCleave$$"
    Desc "$$SkillWardenCleaveDesc$$"
    TextureName Skills/wardenCleave
    Animation cleave
    PerLevel SkillWardenCleavePerLevel
    Attack 1
    NeedsEnemy 1
    AllEnemies 1
    MaxRange 2.5
    MinDamage 4
    MaxDamage 8
    Power 20
    ReuseTime 6
    BaseCost 1
    CostIncreasePerLevel 1
    MaxSkillLevel 10
    MinCharLevel 2
    BasePriority 3
}

SkillWardenRallyPerLevel
{
    Base SkillCommon
    Power 1
    MinCharLevel 3
}

SkillWardenRally
{
    Base SkillCommon
    Name "$$SkillWardenRally$$"
    BaseName "$$SkillWardenRally$$"
    Desc "$$SkillWardenRallyDesc$$"
    TextureName Skills/wardenRally
    SkillType Buff
    PerLevel SkillWardenRallyPerLevel
    Self 1
    StatusEffect StatusEffectRally
    Power 15
    ReuseTime 30
    BaseCost 1
    CostIncreasePerLevel 1
    MaxSkillLevel 10
    MinCharLevel 4
    BasePriority 2
}

SkillWardenBogHidePerLevel
{
    Base SkillCommon
    StatChangeMaxHealth 6
    StatChangeArmor 1
}

SkillWardenBogHide
{
    Base SkillCommon
    Name "$$SkillWardenBogHide$$"
    BaseName "$$SkillWardenBogHide$$"
    Desc "$$SkillWardenBogHideDesc$$"
    TextureName Skills/wardenBogHide
    SkillType Simple
    PerLevel SkillWardenBogHidePerLevel
    Passive 1
    StatChangeMaxHealth 10
    StatChangeArmor 2
    BaseCost 1
    CostIncreasePerLevel 1
    MaxSkillLevel 10
}

TreeWardenBulwark
{
    Type SkillTree
    Name "$$TreeWardenBulwark$$"
    Desc "$$TreeWardenBulwarkDesc$$"
    StartingSkills 1
    Skill SkillWardenStrike
    Skill SkillWardenCleave
    Skill SkillWardenRally
    Skill SkillWardenBogHide
}

// Seer: the Fenlight tree.

SkillSeerTouch
{
    Base SkillCommon
    Name "$$SkillSeerTouch$$"
    BaseName "$$SkillSeerTouch$$"
    Desc "$$SkillSeerTouchDesc$$"
    TextureName Skills/seerTouch
    BasicSkill 1
    BasicAttack 1
    Attack 1
    NeedsEnemy 1
    CanAutoAttack 1
    MaxRange 1.5
    BasePriority 1
}

SkillSeerMarshBoltPerLevel
{
    Base SkillCommon
    ProjMinDamage 2
    ProjMaxDamage 4
    ProjDamageInflation 0.08
    Power 1
}

SkillSeerMarshBolt
{
    Base SkillCommon
    Name "$$SkillSeerMarshBolt$$"
    BaseName "$$SkillSeerMarshBolt$$"
    Desc "$$SkillSeerMarshBoltDesc$$"
    TextureName Skills/seerMarshBolt
    Animation cast
    PerLevel SkillSeerMarshBoltPerLevel
    Spell 1
    NeedsEnemy 1
    CanAutoAttack 1
    Projectile ProjectileMarshBolt
    ProjMagicAttack 1
    ProjDamageType Fire
    ProjMinDamage 6
    ProjMaxDamage 11
    MaxRange 12
    Power 8
    ReuseTime 1
    BaseCost 1
    CostIncreasePerLevel 1
    MaxSkillLevel 10
    BasePriority 3
}

SkillSeerMendPerLevel
{
    Base SkillCommon
    Heal 8
    Power 2
}

SkillSeerMend
{
    Base SkillCommon
    Name "$$SkillSeerMend$$"
    BaseName "$$SkillSeerMend$$"
    Desc "$$SkillSeerMendDesc$$"
    TextureName Skills/seerMend
    Animation cast
    SkillType Heal
    PerLevel SkillSeerMendPerLevel
    Spell 1
    NeedsFriend 1
    AlwaysWorks 1
    Heal 25
    HealPercent 0.05
    Power 12
    ReuseTime 5
    BaseCost 1
    CostIncreasePerLevel 1
    MaxSkillLevel 10
    MinCharLevel 2
    BasePriority 2
}

SkillSeerMistStepPerLevel
{
    Base SkillCommon
    ReuseTime -0.5
}

SkillSeerMistStep
{
    Base SkillCommon
    Name "$$SkillSeerMistStep$$"
    BaseName "$$SkillSeerMistStep$$"
    Desc "$$SkillSeerMistStepDesc$$"
    TextureName Skills/seerMistStep
    SkillType Situational
    PerLevel SkillSeerMistStepPerLevel
    Spell 1
    Self 1
    Blink 1
    BlinkMinDist 3
    BlinkMaxDist 6
    Power 10
    ReuseTime 10
    BaseCost 1
    CostIncreasePerLevel 1
    MaxSkillLevel 5
    MinCharLevel 3
    BasePriority 1
}

SkillSeerWispCallPerLevel
{
    Base SkillCommon
    MonsterTimeLimit 10
    MonsterMaxCount 0.5
}

SkillSeerWispCall
{
    Base SkillCommon
    Name "$$SkillSeerWispCall$$"
    BaseName "$$SkillSeerWispCall$$"
    Desc "$$SkillSeerWispCallDesc$$"
    TextureName Skills/seerWispCall
    Animation cast
    SkillType Simple
    PerLevel SkillSeerWispCallPerLevel
    Spell 1
    Self 1
    MonstersToSpawn 1
    MonsterType MonsterMarshWisp
    MinMonsterRarity Normal
    MaxMonsterRarity Normal
    MonsterStatusEffect StatusEffectWispBound
    MonsterAddAsFollower 1
    MonsterTimeLimit 60
    MonsterMaxCount 1
    MonsterLevelPerUserLevel 1
    Power 30
    ReuseTime 45
    BaseCost 2
    CostIncreasePerLevel 1
    MaxSkillLevel 5
    MinCharLevel 5
    BasePriority 2
}

TreeSeerFenlight
{
    Type SkillTree
    Name "$$TreeSeerFenlight$$"
    Desc "$$TreeSeerFenlightDesc$$"
    StartingSkills 1
    Skill SkillSeerTouch
    Skill SkillSeerMarshBolt
    Skill SkillSeerMend
    Skill SkillSeerMistStep
    Skill SkillSeerWispCall
}

// Thornguard: the Reed Path tree. The class also keeps the Warden's tree.

SkillThornguardJab
{
    Base SkillCommon
    Name "$$SkillThornguardJab$$"
    BaseName "$$SkillThornguardJab$$"
    Desc "$$SkillThornguardJabDesc$$"
    TextureName Skills/thornguardJab
    BasicSkill 1
    BasicAttack 1
    Attack 1
    NeedsEnemy 1
    CanAutoAttack 1
    MaxRange 1.5
    BasePriority 1
}

SkillThornguardReedShotPerLevel
{
    Base SkillCommon
    ProjMinDamage 2
    ProjMaxDamage 3
    ProjDamageInflation 0.05
}

SkillThornguardReedShot
{
    Base SkillCommon
    Name "$$SkillThornguardReedShot$$"
    BaseName "$$SkillThornguardReedShot$$"
    Desc "$$SkillThornguardReedShotDesc$$"
    TextureName Skills/thornguardReedShot
    Animation shoot
    PerLevel SkillThornguardReedShotPerLevel
    NeedsEnemy 1
    CanAutoAttack 1
    WeaponType WeaponBow
    Projectile ProjectileReedArrow
    ProjNormalAttack 1
    ProjPhysicalAttack 1
    ProjMinDamage 5
    ProjMaxDamage 9
    MinRange 2
    MaxRange 16
    Power 10
    ReuseTime 2
    BaseCost 1
    CostIncreasePerLevel 1
    MaxSkillLevel 10
    BasePriority 3
}

SkillThornguardFleetPerLevel
{
    Base SkillCommon
    StatChangeMovement 2
    StatChangeDodge 1
}

SkillThornguardFleet
{
    Base SkillCommon
    Name "$$SkillThornguardFleet$$"
    BaseName "$$SkillThornguardFleet$$"
    Desc "$$SkillThornguardFleetDesc$$"
    TextureName Skills/thornguardFleet
    SkillType Simple
    PerLevel SkillThornguardFleetPerLevel
    Passive 1
    StatChangeMovement 5
    StatChangeDodge 2
    BaseCost 1
    CostIncreasePerLevel 1
    MaxSkillLevel 10
}

TreeThornguardReedPath
{
    Type SkillTree
    Name "$$TreeThornguardReedPath$$"
    Desc "$$TreeThornguardReedPathDesc$$"
    StartingSkills 1
    Skill SkillThornguardJab
    Skill SkillThornguardReedShot
    Skill SkillThornguardFleet
}

// The classes take their trees. A Thornguard lists its own tree first and
// gets the Warden's after it through its base class.

ClassWardenSkillTrees addsTo ClassWarden
{
    SkillTree TreeWardenBulwark
}

ClassSeerSkillTrees addsTo ClassSeer
{
    SkillTree TreeSeerFenlight
}

ClassThornguardSkillTrees addsTo ClassThornguard
{
    SkillTree TreeThornguardReedPath
}

// Creatures' skills, given to their archetypes by name.

SkillMonsterBite
{
    Base SkillCommon
    Name "$$SkillMonsterBite$$"
    BaseName "$$SkillMonsterBite$$"
    Desc "$$SkillMonsterBiteDesc$$"
    BasicSkill 1
    BasicAttack 1
    Attack 1
    NeedsEnemy 1
    MaxRange 1.2
    BasePriority 1
}

SkillMonsterSlam
{
    Base SkillCommon
    Name "$$SkillMonsterSlam$$"
    BaseName "$$SkillMonsterSlam$$"
    Desc "$$SkillMonsterSlamDesc$$"
    Animation slam
    Attack 1
    NeedsEnemy 1
    AllEnemies 1
    MaxRange 2
    MinDamage 3
    MaxDamage 6
    ReuseTime 8
    UseCheckTime 3
    UseCheckChance 0.5
    BasePriority 3
}

SkillMonsterMireCall
{
    Base SkillCommon
    Name "$$SkillMonsterMireCall$$"
    BaseName "$$SkillMonsterMireCall$$"
    Desc "$$SkillMonsterMireCallDesc$$"
    Animation call
    SkillType Simple
    Self 1
    CombatOnly 1
    MonstersToSpawn 1
    MonsterType MonsterMarshWisp
    MinMonsterRarity Normal
    MaxMonsterRarity Normal
    MonsterAddAsFollower 1
    MonsterMaxCount 2
    MonsterTimeLimit 45
    ReuseTime 30
    UseCheckTime 5
    UseCheckChance 0.3
    BasePriority 2
}

SkillMonsterWispSpark
{
    Base SkillCommon
    Name "$$SkillMonsterWispSpark$$"
    BaseName "$$SkillMonsterWispSpark$$"
    Desc "$$SkillMonsterWispSparkDesc$$"
    Animation cast
    Spell 1
    NeedsEnemy 1
    Projectile ProjectileWispSpark
    ProjMagicAttack 1
    ProjDamageType Lightning
    ProjMinDamage 2
    ProjMaxDamage 5
    MaxRange 10
    ReuseTime 3
    UseCheckTime 2
    UseCheckChance 0.6
    BasePriority 3
}

// A fire skill that sets the ground burning around its user: a burning patch
// (a hazard that spreads now and then and is put out by cold) that shakes the
// nerve of everything near. No archetype or tree carries it yet.
SkillMonsterEmberField
{
    Base SkillCommon
    Name "$$SkillMonsterEmberField$$"
    BaseName "$$SkillMonsterEmberField$$"
    Desc "$$SkillMonsterEmberFieldDesc$$"
    Animation cast
    SkillType Simple
    Self 1
    CombatOnly 1
    MaxRange 6
    SpawnObject ObjectEmberPatch
    SpawnObjectTime 12
    MoraleEveryone 1
    MoraleChange -2
    ReuseTime 20
    UseCheckTime 5
    UseCheckChance 0.3
    BasePriority 2
}

ArchetypeFenHoundSkills addsTo ArchetypeFenHound
{
    Skill SkillMonsterBite
}

ArchetypeMireShamblerSkills addsTo ArchetypeMireShambler
{
    Skill SkillMonsterBite
    Skill SkillMonsterSlam
    Skill SkillMonsterMireCall
}

ArchetypeMarshWispSkills addsTo ArchetypeMarshWisp
{
    Skill SkillMonsterWispSpark
}

// The default state projectiles are sent against.
BaseProj
{
    Type Projectile
    ProjectileType Normal
}
