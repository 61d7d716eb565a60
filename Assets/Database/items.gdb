// Quellmoor's starter items: a bag, the crude weapons of every kind and a few
// better ones, leather and plate pieces, a shield, a healing potion, bread,
// money, the magic modifiers that random items draw from and the Warden's set.
//
// Damage keys give damage per second; an item keeps damage per attack
// ("Speed" seconds). Names and descriptions are translation keys (en.trn).
// An entry may name as its Base only an entry above it.

// ---------------------------------------------------------------------------
// Shared bases. Every name table an item reads is given here, so no item
// reports an unknown name; ValueMult 1 prices an item at its worth.

ItemCommon
{
    TextureName Items/generic
    Type Item
    BaseOnly 1
    ItemType Other
    ItemRequirement None
    ItemTimer None
    MaxStack 1
    ValueMult 1
    CanSpawnOnVendor 1
    SpawnChance 1
}

ItemWeaponCommon
{
    Base ItemCommon
    BaseOnly 1
    ItemType HandPrimary
    ModifiersAllowed 1
    MagicRequirement Weapon
    LevelRequirement 1
    LevelRequirementDiff -2
    DurabilityBase 30
    DurabilityPerLevel 2
    DamageChanceOnHit 4
    RandomHalfSpread 0.1
}

ItemArmorCommon
{
    Base ItemCommon
    BaseOnly 1
    ModifiersAllowed 1
    MagicRequirement Armor
    AutoCalculateArmor 1
    LevelRequirement 1
    LevelRequirementDiff -2
    DurabilityBase 25
    DurabilityPerLevel 2
    DamageChanceWhenHit 3
    RandomHalfSpread 0.1
}

// ---------------------------------------------------------------------------
// Bags

BagSatchel
{
    Base ItemCommon
    TextureName Items/satchel
    Name "$$ItemSatchel$$"
    Desc "$$ItemSatchelDesc$$"
    ItemType Bag
    Size 8
    ItemLevel 1
    BaseValue 10
}

// ---------------------------------------------------------------------------
// Weapons: one crude weapon of every kind, then better ones. A new
// character starts with the crude weapon of its class: each hits half a
// point harder and swings a little quicker than its make alone would, so
// that the first fight beside the town is won with well over half the
// health, a blow at a time at the weapon's pace.

Sword1-Crude
{
    Base ItemWeaponCommon
    TextureName Items/sword
    Name "$$ItemSwordCrude$$"
    ItemRequirement WeaponSword
    ItemLevel 1
    Speed 1.2
    MinDamageBase 2.5
    MaxDamageBase 4.5
    MinDamagePerLevel 0.3
    MaxDamagePerLevel 0.5
    StrengthReqBase 8
    StrengthReqPerLevel 1
}

Axe1-Crude
{
    Base ItemWeaponCommon
    TextureName Items/axe
    Name "$$ItemAxeCrude$$"
    ItemRequirement WeaponAxe
    ItemLevel 1
    Speed 1.35
    MinDamageBase 2
    MaxDamageBase 5
    MinDamagePerLevel 0.25
    MaxDamagePerLevel 0.6
    StrengthReqBase 9
    StrengthReqPerLevel 1
}

Mace1-Crude
{
    Base ItemWeaponCommon
    TextureName Items/mace
    Name "$$ItemMaceCrude$$"
    ItemRequirement WeaponMace
    ItemLevel 1
    Speed 1.3
    MinDamageBase 3
    MaxDamageBase 4
    MinDamagePerLevel 0.35
    MaxDamagePerLevel 0.45
    StrengthReqBase 9
    StrengthReqPerLevel 1
}

Dagger1-Crude
{
    Base ItemWeaponCommon
    TextureName Items/dagger
    Name "$$ItemDaggerCrude$$"
    ItemType HandEither
    ItemRequirement WeaponDagger
    ItemLevel 1
    Speed 0.9
    MinDamageBase 2
    MaxDamageBase 3.5
    MinDamagePerLevel 0.25
    MaxDamagePerLevel 0.4
    DexterityReqBase 8
    DexterityReqPerLevel 1
}

Staff1-Crude
{
    Base ItemWeaponCommon
    TextureName Items/staff
    Name "$$ItemStaffCrude$$"
    ItemType HandBoth
    ItemRequirement WeaponStaff
    ItemLevel 1
    Speed 1.5
    MinDamageBase 2.5
    MaxDamageBase 5.5
    MinDamagePerLevel 0.3
    MaxDamagePerLevel 0.7
    IntelligenceReqBase 8
    IntelligenceReqPerLevel 1
}

Bow1-Crude
{
    Base ItemWeaponCommon
    TextureName Items/bow
    Name "$$ItemBowCrude$$"
    ItemType Ranged
    ItemRequirement WeaponBow
    ItemLevel 1
    Speed 1.45
    MinDamageBase 2
    MaxDamageBase 4.5
    MinDamagePerLevel 0.3
    MaxDamagePerLevel 0.55
    DexterityReqBase 9
    DexterityReqPerLevel 1
}

Sword2-Fine
{
    Base Sword1-Crude
    Name "$$ItemSwordFine$$"
    ItemLevel 8
    MinDamageBase 3
    MaxDamageBase 5.5
    DurabilityBase 45
}

Axe2-Bearded
{
    Base Axe1-Crude
    Name "$$ItemAxeBearded$$"
    ItemType HandBoth
    ItemRequirement WeaponAxeTwoHanded
    ItemLevel 10
    Speed 2.1
    MinDamageBase 4
    MaxDamageBase 8
    DurabilityBase 50
}

Bow2-Yew
{
    Base Bow1-Crude
    Name "$$ItemBowYew$$"
    ItemLevel 9
    MinDamageBase 2.5
    MaxDamageBase 5.5
    DurabilityBase 40
}

// ---------------------------------------------------------------------------
// Armour and shields

Cap1-Leather
{
    Base ItemArmorCommon
    TextureName Items/cap
    Name "$$ItemCapLeather$$"
    ItemType Head
    ItemRequirement ArmorLeather
    ItemLevel 1
}

Jerkin1-Leather
{
    Base ItemArmorCommon
    TextureName Items/jerkin
    Name "$$ItemJerkinLeather$$"
    ItemType Chest
    ItemRequirement ArmorLeather
    ItemLevel 1
}

Boots1-Leather
{
    Base ItemArmorCommon
    TextureName Items/boots
    Name "$$ItemBootsLeather$$"
    ItemType Feet
    ItemRequirement ArmorLeather
    ItemLevel 2
}

Breastplate1-Iron
{
    Base ItemArmorCommon
    TextureName Items/breastplate
    Name "$$ItemBreastplateIron$$"
    ItemType Chest
    ItemRequirement ArmorPlate
    ItemLevel 6
    StrengthReqBase 14
    StrengthReqPerLevel 1.5
}

Shield1-Wood
{
    Base ItemCommon
    TextureName Items/shield
    Name "$$ItemShieldWood$$"
    ItemType HandSecondary
    ItemRequirement Shield
    ItemLevel 1
    ModifiersAllowed 1
    MagicRequirement Shield
    ArmorBase 4
    ArmorPerLevel 1.5
    DefenseBase 3
    DefensePerLevel 0.5
    DurabilityBase 35
    DurabilityPerLevel 2
    DamageChanceWhenHit 5
    LevelRequirement 1
    LevelRequirementDiff -2
}

// ---------------------------------------------------------------------------
// Things to use. Vendors keep basic goods of each base below on their first
// shelves: the item of the highest level their customers may buy.

BasePotionHealth
{
    Base ItemCommon
    TextureName Items/potion
    BaseOnly 1
}

BaseFood
{
    Base ItemCommon
    TextureName Items/food
    BaseOnly 1
}

PotionHealing1
{
    Base BasePotionHealth
    Name "$$ItemPotionHealing$$"
    Desc "$$ItemPotionHealingDesc$$"
    ItemType Potion
    CanBeUsed 1
    MaxStack 10
    ItemLevel 1
    MinHealthGainBase 30
    MaxHealthGainBase 45
    MinHealthGainPerLevel 4
    MaxHealthGainPerLevel 6
    ItemTimer HealthPotion
    ItemTimerTime 8
}

FoodBread
{
    Base BaseFood
    Name "$$ItemBread$$"
    Desc "$$ItemBreadDesc$$"
    ItemType Food
    CanBeUsed 1
    MaxStack 5
    ItemLevel 1
    StatusEffect StatusEffectWellFed
    ItemTimer Food
    ItemTimerTime 20
}

// Money: an item whose count is an amount of copper.
Money
{
    Type Money
    Name "$$Money$$"
    ItemType Other
    ItemRequirement None
    ItemTimer None
    ValueMult 1
    BaseValue 1
    MaxStack 1
    AlwaysIdentified 1
}

// ---------------------------------------------------------------------------
// Magic modifiers. "Base" and "PerLevel" give a value at the modifier's own
// ItemLevel; RequirementsMult 1 keeps an item's requirements as they are.

ModifierCommon
{
    Type MagicModifier
    BaseOnly 1
    RequirementsMult 1
    SpawnChance 1
}

ModifierKeen
{
    Base ModifierCommon
    Name "$$ModifierKeen$$"
    Prefix 1
    ItemLevel 2
    MagicRequirement Weapon
    DamageMultBase 0.08
    DamageMultPerLevel 0.01
    ValueBase 12
    ValuePerLevel 2
}

ModifierSturdy
{
    Base ModifierCommon
    Name "$$ModifierSturdy$$"
    Prefix 1
    ItemLevel 3
    MagicRequirement Armor
    StatChangeArmorBase 4
    StatChangeArmorPerLevel 1.5
    DurabilityMultBase 0.2
    ValueBase 8
}

ModifierOfTheBear
{
    Base ModifierCommon
    Name "$$ModifierOfTheBear$$"
    ItemLevel 4
    StatChangeStrengthBase 2
    StatChangeStrengthPerLevel 0.5
    StatChangeMaxHealthBase 5
    StatChangeMaxHealthPerLevel 2
    ValueBase 10
}

ModifierOfEmbers
{
    Base ModifierCommon
    Name "$$ModifierOfEmbers$$"
    ItemLevel 5
    MagicRequirement Weapon
    MinFireDamageBase 1
    MaxFireDamageBase 2.5
    MinFireDamagePerLevel 0.2
    MaxFireDamagePerLevel 0.4
    ValueBase 15
}

// Mid-depth modifiers: the first ones found past the shallow levels.
ModifierTempered
{
    Base ModifierCommon
    Name "$$ModifierTempered$$"
    Prefix 1
    ItemLevel 10
    MinLevel 6
    MaxLevel 20
    MagicRequirement Weapon
    DamageMultBase 0.15
    DamageMultPerLevel 0.01
    ValueBase 30
    ValuePerLevel 3
}

ModifierOfTheFen
{
    Base ModifierCommon
    Name "$$ModifierOfTheFen$$"
    ItemLevel 10
    MinLevel 6
    MaxLevel 20
    StatChangeVitalityBase 3
    StatChangeVitalityPerLevel 0.25
    StatChangeMaxHealthBase 12
    ValueBase 28
}

// Cursed: strong, but it saps its bearer and doubles the requirements.
ModifierHexed
{
    Base ModifierCommon
    Name "$$ModifierHexed$$"
    Prefix 1
    ItemLevel 4
    Cursed 1
    DamageMultBase 0.25
    StatChangeVitalityBase -3
    ValueBase -5
}

// ---------------------------------------------------------------------------
// The Warden's set: two pieces give steady footing, all three a warden's resolve.

WardensHelm
{
    Base Cap1-Leather
    Name "$$ItemWardensHelm$$"
    Set SetOfTheWarden
    ItemLevel 6
}

WardensMail
{
    Base Jerkin1-Leather
    Name "$$ItemWardensMail$$"
    Set SetOfTheWarden
    ItemLevel 6
}

WardensBoots
{
    Base Boots1-Leather
    Name "$$ItemWardensBoots$$"
    Set SetOfTheWarden
    ItemLevel 6
}

SetOfTheWarden
{
    Name "$$SetOfTheWarden$$"
    Item WardensHelm
    Item WardensMail
    Item WardensBoots
    PartialBonusCount 2
    PartialBonusStatusEffect StatusEffectWardensFooting
    FullBonusStatusEffect StatusEffectWardensResolve
}

// ---------------------------------------------------------------------------
// The soul stone a character leaves where it dies, when deaths cost
// experience; only its owner may take it back, for part of that debt.

ObjectSoulStone
{
    Base ItemCommon
    Name "$$ItemSoulStone$$"
    Desc "$$ItemSoulStoneDesc$$"
    ItemLevel 1
    BaseValue 1
    AlwaysIdentified 1
    CanSpawnOnVendor 0
    SpawnChance 0
}

// ---------------------------------------------------------------------------
// The default state items and ground items are sent against: never dropped
// or sold.

BaseItem
{
    Base ItemCommon
    BaseOnly 0
    ItemLevel 1
    BaseValue 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}

// ---------------------------------------------------------------------------
// Plain clothes the town is outfitted with: quest rewards donate them to the
// town's people. Vendors never sell them, and they turn up in loot seldom.

ChestCloth1
{
    Base ItemArmorCommon
    TextureName Items/jerkin
    Name "$$ItemChestCloth1$$"
    ItemType Chest
    ItemRequirement ArmorCloth
    ItemLevel 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}

ChestLeather1
{
    Base ItemArmorCommon
    TextureName Items/jerkin
    Name "$$ItemChestLeather1$$"
    ItemType Chest
    ItemRequirement ArmorLeather
    ItemLevel 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}

GreavesCloth1
{
    Base ItemArmorCommon
    TextureName Items/jerkin
    Name "$$ItemGreavesCloth1$$"
    ItemType Legs
    ItemRequirement ArmorCloth
    ItemLevel 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}

GreavesLeather1
{
    Base ItemArmorCommon
    TextureName Items/jerkin
    Name "$$ItemGreavesLeather1$$"
    ItemType Legs
    ItemRequirement ArmorLeather
    ItemLevel 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}

GlovesCloth1
{
    Base ItemArmorCommon
    TextureName Items/generic
    Name "$$ItemGlovesCloth1$$"
    ItemType Hands
    ItemRequirement ArmorCloth
    ItemLevel 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}

GlovesLeather1
{
    Base ItemArmorCommon
    TextureName Items/generic
    Name "$$ItemGlovesLeather1$$"
    ItemType Hands
    ItemRequirement ArmorLeather
    ItemLevel 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}

BootsCloth1
{
    Base ItemArmorCommon
    TextureName Items/boots
    Name "$$ItemBootsCloth1$$"
    ItemType Feet
    ItemRequirement ArmorCloth
    ItemLevel 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}

BootsLeather1
{
    Base ItemArmorCommon
    TextureName Items/boots
    Name "$$ItemBootsLeather1$$"
    ItemType Feet
    ItemRequirement ArmorLeather
    ItemLevel 1
    SpawnChance 0.25
    CanSpawnOnVendor 0
}
