// The character sheet: class, the four-phase recalculation, dynamic combat
// values, regeneration, power, stamina and money.

#include <cmath>
#include <cstdint>

#include "covenants/Covenant.h"
#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "items/ItemBase.h"
#include "rules/Attachment.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillList.h"
#include "skills/SkillTree.h"

namespace {

constexpr int equipmentGroup = int(InventoryGroupIndex::Equipment);

// Turns an enumerator into a plain index, so that neighbouring statistics can be reached by
// arithmetic, as setClass does with Skill1 + 20 * t + s.
int stat(CharacterStat s)
{
    return int(s);
}

// A statistic times its percentage multiplier, rounded up. Without a bonus the
// value is left as it is: a float holds whole numbers exactly only up to 2^24,
// and money grows past that, so a round trip would change it at every
// recalculation. With one, the product is the float one the tuning was made
// with, kept inside the int range.
int applyStatMult(int v, float mult)
{
    if (mult == 1.0f)
        return v;
    const double product = double(std::ceil(float(v) * mult));
    // Written as a negated comparison so that a NaN product lands here too: it fails every ordered
    // comparison, and the statistic then keeps its old value. Any other product that gets here is
    // at or below the smallest int and is pinned to it.
    if (!(product > double(INT32_MIN)))
        return product != product ? v : INT32_MIN;
    // The comparison comes before the cast because converting an out-of-range double to int is
    // undefined. Rounding is towards positive infinity, so 10 at 1.25 gives 13, while -10 at 1.25
    // gives -12.
    return product >= double(INT32_MAX) ? INT32_MAX : int(product);
}

// The attachment definitions an entry lists under "Attachment", each with one
// of its alternatives drawn.
Array<Attachment*> listedAttachments(const DatabaseEntry* entry)
{
    Array<Attachment*> found;
    GameRules* rules = GameRules::instance();
    if (!entry)
        return found;
    Array<String> names;
    entry->getValues("Attachment", names);
    // A name without a definition, or a definition that yields no variant, is passed over
    // silently. A name listed twice is drawn twice, and the two draws are independent.
    for (const String& name : names)
        if (Attachment* definition = rules->findAttachment(name))
            if (Attachment* chosen = definition->pickVariant())
                found.push_back(chosen);
    return found;
}

}  // namespace

// ---------------------------------------------------------------- class

bool Sentient::setClass(int classIndex, bool keepAttachments)
{
    GameRules* rules = GameRules::instance();
    CharacterClass* found = rules->getClass(classIndex);
    if (!found || !found->getEntry()) {
        // A class index can come from a joining client: refuse it and keep the sheet.
        logError("Unknown class index %d", classIndex);
        return false;
    }
    // Taken before characterClass is replaced, because the removal further down needs the
    // attachments of the class being left. It stays null for the first class, and
    // listedAttachments then answers an empty list.
    DatabaseEntry* oldEntry = characterClass ? characterClass->getEntry() : nullptr;
    characterClass = found;
    DatabaseEntry* entry = found->getEntry();
    // Kept in a member because phase 1 of the recalculation starts Movement from it. This method
    // does not call updateStats itself, so the derived values follow the new class only once that
    // has run.
    baseSpeed = entry->getInt("BaseSpeed");
    for (int t = 0; t < 3; ++t) {
        SkillTree* tree = found->getSkillTree(t, this);
        if (!tree)
            continue;
        // Each of the three trees owns a block of twenty consecutive skill statistics: slot 4 of
        // tree 1 is Skill1 + 24. The first StartingSkills slots are set to level 1 and the rest to
        // 0, so levels held under the previous class are overwritten. A missing tree leaves its
        // block untouched.
        for (int s = 0; s < 20; ++s)
            stats.setStat(stat(CharacterStat::Skill1) + 20 * t + s, s < tree->StartingSkills ? 1 : 0);
    }
    stats.setStat(stat(CharacterStat::Class), classIndex);
    if (useClassAsDatabaseEntry())
        setEntry(entry);
    if (!found->ModelName.empty())
        setModel(found->ModelName);
    if (!keepAttachments) {
        // Worn models are known by their path under the models folder. A
        // definition with alternatives draws again here, so the removal may
        // look for another alternative than the one worn.
        for (Attachment* worn : listedAttachments(oldEntry))
            if (!worn->ModelName.empty())
                removeAttachment(FileSystem::prependDirectory("Models", worn->ModelName), worn->TagName);
        // An attachment may carry a model, an item or both, and the two are handled independently.
        // With keepAttachments set, neither the old list is removed nor the new one given.
        for (Attachment* added : listedAttachments(entry)) {
            if (!added->ModelName.empty())
                createAttachment(added->ModelName, added->TagName, added->Scale, added->getEntry());
            if (!added->ItemName.empty())
                giveNewItem(Database::instance()->getEntry(added->ItemName), false, 0, false);
        }
    }
    return true;
}

// ---------------------------------------------------------------- recalculation

void Sentient::updateStats(bool reset)
{
    if (!characterClass)
        return;
    // While held, requests collapse into one pending recalculation, but the random draws are still
    // made at the moment of the request. The attack time is drawn again by each request, so the
    // last one counts. A single request with reset is enough to make the later recalculation a
    // reset.
    if (statsHeld) {
        statsPending = true;
        heldAttackTime = drawAttackTime();
        if (reset) {
            statsResetPending = true;
            if (GameRules* rules = GameRules::instance())
                stats.setStat(stat(CharacterStat::Stats), rules->getRandomStartHappiness());
        }
        return;
    }
    recalculate(reset, false);
}

void Sentient::holdStats()
{
    // The hold is a flag, not a counter: holding twice and releasing once ends it.
    statsHeld = true;
}

void Sentient::releaseStats()
{
    if (!statsHeld)
        return;
    // The hold is lifted and both pending marks are cleared before recalculating, so an
    // updateStats reached from inside the recalculation runs directly and leaves no stale request
    // behind. The local copies carry the old marks over.
    statsHeld = false;
    const bool pending = statsPending;
    const bool reset = statsResetPending;
    statsPending = statsResetPending = false;
    // The true argument makes phase 1 use heldAttackTime and leave the Stats value alone, since
    // updateStats already drew both while the hold was on.
    if (pending && characterClass)
        recalculate(reset, true);
}

float Sentient::drawAttackTime()
{
    // The weapon in the primary hand decides the attack time; with that hand empty the sentient's
    // own base speed stands in.
    const ItemBase* weapon = getInventoryItem(equipmentGroup, int(EquipedLocation::HandPrimary));
    return weapon ? weapon->getAttackTime() : getBaseAttackSpeed();
}

void Sentient::recalculate(bool reset, bool useHeldDraws)
{
    // Nothing a phase does changes the items, effects or skills: found once.
    const StatSources sources = getStatSources();
    // The phases must run in this order. Phase 0 settles the attributes, phase 1 builds the other
    // values from them and adds flat changes, phase 2 applies percentages, and phase 3 gives
    // updateStatSpecific a last say and lets effects act on movement.
    for (int phase = 0; phase < 4; ++phase)
        updateStatsPhase(phase, reset, useHeldDraws, sources);
    // Halving comes after the phases, so it also halves what items, skills and effects added; 101
    // becomes 50. It does not build up over repeated calls, because phase 1 sets MaxHealth afresh
    // each time. It must precede the copy into maxHealth below.
    if (isFragileMode())
        stats.setStat(stat(CharacterStat::MaxHealth), getStat(CharacterStat::MaxHealth) / 2);
    // Defense and Attack were derived from dexterity in phase 1, so they still reflect the value
    // before this halving. Code that reads dexterity from here on sees the halved one.
    if (isClumsyMode())
        stats.setStat(stat(CharacterStat::Dexterity), getStat(CharacterStat::Dexterity) / 2);
    maxHealth = getStat(CharacterStat::MaxHealth);
    // Health is only ever cut down to the new maximum here. A raised maximum leaves it where it
    // was unless reset is set, which fills it up.
    if (health > maxHealth)
        health = maxHealth;
    if (getStat(CharacterStat::Power) > getStat(CharacterStat::MaxPower))
        stats.setStat(stat(CharacterStat::Power), getStat(CharacterStat::MaxPower));
    if (reset)
        health = maxHealth;
    // Runs last among the damage steps, once the phases have settled the statistics. The totals
    // replace the MinDamage and MaxDamage that phases 1 to 3 left on the sheet.
    DamageList list;
    getDamage(nullptr, nullptr, list);
    int32_t low = 0, high = 0;
    list.getTotals(low, high);
    stats.setStat(stat(CharacterStat::MinDamage), low);
    stats.setStat(stat(CharacterStat::MaxDamage), high);
    // Capped before it is handed to setLight, so the light and the sheet agree.
    if (getStat(CharacterStat::LightIntensity) > 100)
        stats.setStat(stat(CharacterStat::LightIntensity), 100);
    setLight(sentientLightColor, float(getStat(CharacterStat::LightIntensity)));
    // Size is a percentage, so 150 gives a scale of 1.5. Exactly 100 gives exactly 1.
    const int size = getStat(CharacterStat::Size);
    scale = size == 100 ? 1.0f : float(size) / 100.0f;
    if (Covenant* covenant = covenantId != -1 ? getCovenant() : nullptr)
        covenant->updateGuardStats();
}

bool Sentient::isStatModifiedInPhase(int s, int phase) const
{
    // Indices 0 to 4 are the base attributes that phase 0 copies into 5 to 9, and 10 to 69 hold
    // values that no phase touches. Changing them here would feed a bonus back into its own base
    // and raise it at each recalculation.
    if ((s >= 0 && s <= 4) || (s >= 10 && s <= 69))
        return false;
    switch (CharacterStat(s)) {
    case CharacterStat::Power:
    case CharacterStat::Level:
    case CharacterStat::Xp:
    case CharacterStat::XpNeeded:
    case CharacterStat::Class:
    case CharacterStat::AttributePointsLeft:
    case CharacterStat::SkillPointsLeft:
        return false;
    case CharacterStat::MaxPower:
        // A class with a fixed maximum of 1 or more keeps exactly that number. A fixed 0 is still
        // taken as the starting value in phase 1, but items, effects and skills may add to it.
        if (characterClass && characterClass->MaxPower >= 1)
            return false;
        break;
    default:
        break;
    }
    // Attributes 5 to 9 are open to phases 0, 2 and 3, and the remaining statistics to phases 1, 2
    // and 3. So a bonus to an attribute is already in place when phase 1 derives other values from
    // it.
    const bool attribute = s >= 5 && s <= 9;
    if (phase == 0 && !attribute)
        return false;
    if (phase == 1 && attribute)
        return false;
    return true;
}

void Sentient::updateStatsPhase(int phase, bool reset)
{
    updateStatsPhase(phase, reset, false, getStatSources());
}

void Sentient::updateStatsPhase(int phase, bool reset, bool useHeldDraws, const StatSources& sources)
{
    CharacterClass* cls = characterClass;
    if (!cls)
        return;
    // What the skills add to the yield of one attribute point for a statistic, or 0 for a sentient
    // without skills.
    auto bonus = [this](CharacterStat s, CharacterStat attribute) {
        return skills ? skills->getStatChangePerAttribute(this, int(s), int(attribute)) : 0.0f;
    };
    if (phase == 0) {
        // Starts the working attributes again from the base ones, which drops the bonuses of the
        // previous recalculation.
        for (int i = 0; i < 5; ++i)
            stats.setStat(i + 5, stats.getStat(i));
        // Each attribute goes through its whole set of phases here, with phase 1 refused by
        // isStatModifiedInPhase. updatePhaseStats starts at index 10 and never returns to them, so
        // they are finished before phase 1 reads them.
        for (int s = 5; s <= 9; ++s)
            for (int p = 0; p < 4; ++p)
                updateStat(s, p, sources);
        return;
    }
    if (phase == 1) {
        const int intelligence = getStat(CharacterStat::Intelligence);
        const int spirit = getStat(CharacterStat::Spirit);
        const int vitality = getStat(CharacterStat::Vitality);
        // From here on each statistic gets its bare starting value, overwriting the earlier
        // result. The contributions of items, effects and skills come afterwards, in the
        // updatePhaseStats call at the end.
        stats.setStat(stat(CharacterStat::MaxHealth), getBaseMaxHealth());
        // A negative class maximum means that the maximum is computed from intelligence and
        // spirit; 0 or more is taken as it is.
        if (cls->MaxPower >= 0)
            stats.setStat(stat(CharacterStat::MaxPower), cls->MaxPower);
        else
            stats.setStat(stat(CharacterStat::MaxPower),
                          cls->getPowerFromIntelligence(intelligence,
                                                        bonus(CharacterStat::MaxPower, CharacterStat::Intelligence)) +
                              cls->getPowerFromSpirit(spirit, bonus(CharacterStat::MaxPower, CharacterStat::Spirit)));
        // Current power changes here only on a reset. At this point MaxPower is still the bare
        // value, before any item or skill has added to it.
        if (reset)
            stats.setStat(stat(CharacterStat::Power),
                          cls->PowerStart >= 0 ? cls->PowerStart : getStat(CharacterStat::MaxPower));
        stats.setStat(stat(CharacterStat::MaxStamina),
                      cls->StaminaBase + int(std::floor(float(vitality) * cls->StaminaPerVit)));
        if (reset)
            stats.setStat(stat(CharacterStat::Stamina), getStat(CharacterStat::MaxStamina));
        // Stored as a whole percentage, rounded to the nearest: a base size of 1.25 becomes 125.
        // The added half keeps a float product just under a whole number from losing a full
        // percent.
        stats.setStat(stat(CharacterStat::Size), int(std::floor(getBaseSize() * 100.0f + 0.5f)));
        stats.setStat(stat(CharacterStat::Defense), getBaseDefense());
        // Reads the Defense set on the line before, so the order matters. The five ways to avoid a
        // blow all start from the same share, rounded up: a Defense of 41 with a factor of 0.5
        // gives 21.
        const int e = hasSimpleDefenseOnly()
                          ? 0
                          : int(std::ceil(float(getStat(CharacterStat::Defense)) * cls->SpecificMissTypePercent));
        for (CharacterStat s : {CharacterStat::Block, CharacterStat::Parry, CharacterStat::Deflection,
                                CharacterStat::Dodge, CharacterStat::Evade})
            stats.setStat(stat(s), e);
        stats.setStat(stat(CharacterStat::Attack), getBaseAttack());
        stats.setStat(stat(CharacterStat::Armor), getBaseArmor());
        GameRules* rules = GameRules::instance();
        stats.setStat(stat(CharacterStat::XpNeeded), rules->getXpForLevel(getStat(CharacterStat::Level)));
        stats.setStat(stat(CharacterStat::ReputationPointsNeeded),
                      rules->getReputationForLevel(getStat(CharacterStat::ReputationLevel)));
        stats.setStat(stat(CharacterStat::MinDamage), getBaseMinDamage());
        stats.setStat(stat(CharacterStat::MaxDamage), getBaseMaxDamage());
        stats.setStat(stat(CharacterStat::HealthRegen), int(std::floor(float(spirit) * cls->HealthRegenPerSpr +
                                                                       float(vitality) * cls->HealthRegenPerVit)));
        stats.setStat(stat(CharacterStat::PowerRegen), 0);
        stats.setStat(stat(CharacterStat::Movement), baseSpeed);
        for (int s = stat(CharacterStat::ResistancePhysical); s <= stat(CharacterStat::ResistanceMagic); ++s)
            stats.setStat(s, getBaseResistance(s));
        const float attackTime = useHeldDraws ? heldAttackTime : drawAttackTime();
        // Kept in thousandths so that an int can hold it: an attack time of 2.5 becomes 2500.
        stats.setStat(stat(CharacterStat::AttackSpeed), int(std::floor(attackTime * 1000.0f)));
        stats.setStat(stat(CharacterStat::LightIntensity), int(lightIntensity));
        stats.setStat(stat(CharacterStat::Perception), int(std::floor(float(intelligence) * cls->PerceptionPerInt)));
        // Skipped when the draws were held, because updateStats already stored this value when the
        // reset was asked for; drawing again would replace it.
        if (reset && !useHeldDraws && GameRules::instance())
            stats.setStat(stat(CharacterStat::Stats), GameRules::instance()->getRandomStartHappiness());
        // These have no base of their own, so they restart at 0 and are filled by
        // updatePhaseStats. Without the reset, the same bonuses would be added again at every
        // recalculation. The unlucky and poverty modes below then start some of them at -50, which
        // bonuses can offset.
        for (CharacterStat s : {CharacterStat::ArmorPiercing, CharacterStat::ExtraMoney, CharacterStat::ItemsChance,
                                CharacterStat::MagicChance, CharacterStat::DisarmTrap, CharacterStat::LockPicking})
            stats.setStat(stat(s), 0);
        if (isUnluckyMode())
            stats.setStat(stat(CharacterStat::MagicChance), -50);
        if (isPovertyMode()) {
            stats.setStat(stat(CharacterStat::ExtraMoney), -50);
            stats.setStat(stat(CharacterStat::ItemsChance), -50);
        }
    } else if (phase == 2) {
        // The strength bonus is a fraction of the damage reached after phase 1, truncated when
        // added: 10 damage with a factor of 0.25 gives 10 + 2 = 12. The percentages applied by the
        // call below then work on that raised value.
        const float d = cls->getDamageMultFromStrength(getStat(CharacterStat::Strength),
                                                       bonus(CharacterStat::MaxDamage, CharacterStat::Strength));
        const int minDamage = getStat(CharacterStat::MinDamage);
        const int maxDamage = getStat(CharacterStat::MaxDamage);
        stats.setStat(stat(CharacterStat::MinDamage), minDamage + int(float(minDamage) * d));
        stats.setStat(stat(CharacterStat::MaxDamage), maxDamage + int(float(maxDamage) * d));
    }
    // Phase 3 has no preparation of its own and comes straight here.
    updatePhaseStats(phase, sources);
}

Sentient::PhaseSkill Sentient::getPhaseSkill(const StatSources& sources, int i) const
{
    PhaseSkill entry;
    entry.skill = static_cast<const Skill*>(sources.skillList->getSkill(i));
    // The skill pointer may be null for an index, and so may its definition; callers test the
    // skill before using the entry. The fields fixed, usable and level are not filled in here.
    entry.definition = entry.skill ? entry.skill->getDefinition() : nullptr;
    return entry;
}

void Sentient::gatherPhaseSkills(int phase, const StatSources& sources, Array<PhaseSkill>& out) const
{
    out.clear();
    if (!sources.skillList)
        return;
    const int count = sources.skillList->getNumSkills();
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        PhaseSkill entry = getPhaseSkill(sources, i);
        if (!entry.skill)
            continue;
        const CharacterStat req = entry.definition ? entry.definition->StatReq : CharacterStat::None;
        // A skill is fixed when the statistic it requires cannot change during this phase, so
        // whether it is usable need be found only once. Requirements below index 10 count as fixed
        // because updatePhaseStats walks from 10 upwards and never writes them.
        entry.fixed = req == CharacterStat::None || int(req) < 10 || !isStatModifiedInPhase(int(req), phase);
        // Only phase 2 reads usable and level, through getSkillStatPercent, so the other phases do
        // not pay for the lookup.
        if (entry.fixed && phase == 2) {
            entry.usable = entry.skill->isUsableBy(this);
            entry.level = entry.usable ? entry.skill->getCurrentLevel() : 0;
        }
        out.push_back(entry);
    }
}

float Sentient::getSkillStatPercent(const PhaseSkill& entry, int s) const
{
    bool usable = entry.usable;
    int skillLevel = entry.level;
    // The required statistic may have been rewritten earlier in the same phase, so usability and
    // level are asked anew instead of taken from the entry.
    if (!entry.fixed) {
        usable = entry.skill->isUsableBy(this);
        skillLevel = usable ? entry.skill->getCurrentLevel() : 0;
    }
    // At level 0 a definition answers the neutral factor 1, not a bonus:
    // summed as one it would double the statistic for a skill that has
    // nothing of its percentage yet.
    if (!usable || skillLevel == 0)
        return 0.0f;
    return entry.definition->getStatMult(skillLevel, CharacterStat(s));
}

void Sentient::updatePhaseStats(int phase, const StatSources& sources)
{
    // The last phase asks no skill anything. The kept list is taken for the
    // phase, so that a recalculation started from inside it (which would
    // find the member empty) cannot change the list being walked.
    Array<PhaseSkill> phaseSkills;
    // Swapping also keeps the list's allocated memory from one phase to the next. It must be
    // handed back by the swap at the end.
    phaseSkills.swap(phaseSkillScratch);
    phaseSkills.clear();
    if (phase != 3)
        gatherPhaseSkills(phase, sources, phaseSkills);
    const auto eachSkill = [&phaseSkills](auto&& visit) {
        for (const PhaseSkill& entry : phaseSkills)
            visit(entry);
    };
    // Statistics are written one by one in index order, so anything that reads a lower index
    // during the phase already sees its new value.
    for (int s = 10; s < statCount; ++s)
        if (isStatModifiedInPhase(s, phase))
            updateStatOver(s, phase, sources, eachSkill);
    phaseSkills.swap(phaseSkillScratch);
}

Sentient::StatSources Sentient::getStatSources() const
{
    StatSources sources;
    if (const Inventory* items = getServerInventory())
        items->getWornItems(sources.worn);
    // Null when there are no skills or they are not a SkillList, so users of the result test it
    // first. The sources are a snapshot and must not outlive a change of equipment or skills.
    sources.skillList = dynamic_cast<const SkillList*>(skills);
    return sources;
}

void Sentient::updateStat(int s, int phase)
{
    // Tested before getStatSources, so that a statistic the phase leaves alone does not cost a
    // walk over the worn items.
    if (!characterClass || !isStatModifiedInPhase(s, phase))
        return;
    updateStat(s, phase, getStatSources());
}

void Sentient::updateStat(int s, int phase, const StatSources& sources)
{
    if (!characterClass || !isStatModifiedInPhase(s, phase))
        return;
    // Each skill looked at as it is now: a statistic updated before this one
    // may have changed whether a skill is learned.
    const auto eachSkill = [this, &sources](auto&& visit) {
        const int count = sources.skillList ? sources.skillList->getNumSkills() : 0;
        for (int i = 0; i < count; ++i)
            if (const PhaseSkill entry = getPhaseSkill(sources, i); entry.skill)
                visit(entry);
    };
    updateStatOver(s, phase, sources, eachSkill);
}

template <class EachSkill>
void Sentient::updateStatOver(int s, int phase, const StatSources& sources, const EachSkill& eachSkill)
{
    constexpr int movement = int(CharacterStat::Movement);
    constexpr int attackSpeed = int(CharacterStat::AttackSpeed);
    // Works on a local copy and stores it once at the end. A source that reads the same statistic
    // from the sheet meanwhile sees the value from before this phase, while v carries the running
    // total.
    int v = stats.getStat(s);
    if (phase == 2) {
        // Percentages from effects and skills are added together and applied once, so they do not
        // compound: 0.1 and 0.2 enter bonusToMult as a single 0.3.
        float sum = 0.0f;
        for (StatusEffect* effect : statusEffects)
            sum += effect->getStatMult(s);
        if (sources.skillList) {
            // Summed apart, then added, as the list sums it.
            float skillSum = 0.0f;
            eachSkill([&](const PhaseSkill& entry) { skillSum += getSkillStatPercent(entry, s); });
            sum += skillSum;
        }
        v = applyStatMult(v, GameRules::bonusToMult(sum, false));
        // In this phase an item changes the attack speed alone.
        if (s == attackSpeed)
            for (const Item* item : sources.worn)
                item->addStatContribution(s, v, phase);
    } else {
        updateStatSpecific(s, v, phase);
        // The last phase adds nothing from items or skills, and an effect
        // only stops movement in it. Each effect says what it adds in the
        // phase: attributes in phase 0, everything in phase 1.
        if (phase != 3)
            for (const Item* item : sources.worn)
                item->addStatContribution(s, v, phase);
        if (phase != 3 || s == movement)
            for (StatusEffect* effect : statusEffects)
                effect->addStatChange(s, v, phase);
        // A skill whose definition never changes the statistic adds nothing to it.
        if (phase != 3)
            eachSkill([&](const PhaseSkill& entry) {
                if (entry.definition && entry.definition->changesStat(CharacterStat(s)))
                    entry.skill->addStatChange(this, s, phase, v);
            });
        // The relics in the covenant's House strengthen every member.
        if (phase != 3 && covenantId >= 0 && ServerContext::running())
            if (const Covenant* covenant = getCovenant())
                covenant->applyRelicBonus(s, v, phase);
    }
    stats.setStat(s, v);
}

// ---------------------------------------------------------------- base values

float Sentient::getStrengthDamageBonus()
{
    // The same fraction phase 2 adds to the damage, for callers that need it outside a
    // recalculation. The skill bonus is asked for MaxDamage and serves both ends of the range.
    if (!characterClass)
        return 0.0f;
    const float bonus = skills ? skills->getStatChangePerAttribute(this, stat(CharacterStat::MaxDamage),
                                                                   stat(CharacterStat::Strength))
                               : 0.0f;
    return characterClass->getDamageMultFromStrength(getStat(CharacterStat::Strength), bonus);
}

int Sentient::getBaseDefense()
{
    // Like the other base getters, it reads the working attribute from the sheet, so in a
    // recalculation it must come after phase 0.
    if (!characterClass)
        return 0;
    const float bonus = skills ? skills->getStatChangePerAttribute(this, stat(CharacterStat::Defense),
                                                                   stat(CharacterStat::Dexterity))
                               : 0.0f;
    return characterClass->getDefenseFromDexterity(getStat(CharacterStat::Dexterity), bonus);
}

int Sentient::getBaseAttack()
{
    if (!characterClass)
        return 0;
    const float bonus = skills ? skills->getStatChangePerAttribute(this, stat(CharacterStat::Attack),
                                                                   stat(CharacterStat::Dexterity))
                               : 0.0f;
    return characterClass->getAttackFromDexterity(getStat(CharacterStat::Dexterity), bonus);
}

int Sentient::getBaseMaxHealth()
{
    if (!characterClass)
        return 0;
    const float bonus = skills ? skills->getStatChangePerAttribute(this, stat(CharacterStat::MaxHealth),
                                                                   stat(CharacterStat::Vitality))
                               : 0.0f;
    // Level adds linearly on top of vitality: level 10 with 5 health per level adds 50.
    return characterClass->getHealthFromVitality(getStat(CharacterStat::Vitality), bonus) +
           getStat(CharacterStat::Level) * characterClass->HealthPerLevel;
}

int Sentient::getBaseResistance(int s)
{
    // Physical and magic resistance have no base from spirit; they start at 0 and come from other
    // sources alone.
    if (!characterClass || s == stat(CharacterStat::ResistancePhysical) || s == stat(CharacterStat::ResistanceMagic))
        return 0;
    const float bonus = skills ? skills->getStatChangePerAttribute(this, s, stat(CharacterStat::Spirit)) : 0.0f;
    return int(std::floor(characterClass->getResistanceFromSpirit(getStat(CharacterStat::Spirit), bonus)));
}

// ---------------------------------------------------------------- dynamic stats

void Sentient::getDynamicStatSources(DynamicStatSources& sources) const
{
    sources.list = dynamic_cast<const SkillList*>(skills);
    sources.wornCount = 0;
    // Packs the occupied positions to the front, so readers loop to wornCount and meet no null.
    // The pointers are borrowed from the inventory and hold only while the equipment stays as it
    // is.
    for (int p = 0; p < equipmentPositions; ++p)
        if (const ItemBase* item = getInventoryItem(equipmentGroup, p))
            sources.worn[sources.wornCount++] = item;
}

void Sentient::sumSkillListWithoutUse(DynamicStatSources& sources, uint32_t mask) const
{
    // Cleared even when there is no list, so no kind can show a sum from an earlier use.
    // sources.list must already be set by getDynamicStatSources.
    for (int n = 0; n < dynamicStatCount; ++n) {
        sources.listChanges[n] = 0.0f;
        sources.listMults[n] = 0.0f;
    }
    sources.listSummed = 0;
    if (!sources.list)
        return;
    // One bit stands for one kind, so kind 3 is bit value 8, and kinds must stay below 32.
    // ExtraDamage is taken out of the mask, so the list is asked for it directly each time.
    mask &= ~(1u << int(DynamicStat::ExtraDamage));
    sources.list->sumDynamicStatsWithoutUse(this, mask, sources.listChanges, sources.listMults);
    // Records what was really summed. isListSummed reads these bits to choose between the stored
    // sums and a fresh question to the list.
    sources.listSummed = mask;
}

namespace {

// Whether the list's part of the stat was summed beforehand for a question
// with neither a skill nor an effect.
bool isListSummed(uint32_t summed, const Skill* skill, const StatusEffectBase* effect, DynamicStat kind)
{
    return !skill && !effect && ((summed >> int(kind)) & 1u) != 0;
}

}  // namespace

float Sentient::sumDynamicStatChanges(const Skill* skill, const StatusEffectBase* effect, DynamicStat kind, bool skip,
                                      const DynamicStatSources& sources)
{
    float sum = 0.0f;
    // The skill in use counts its own modifiers; the list adds its passive
    // skills'. The skip pass adds no skill's flat change.
    if (skill)
        skill->addDynamicStatChange(true, this, skill, effect, skip ? 2 : 0, kind, sum);
    // The stored sums were made without a skill or effect in use, so they answer only questions
    // that name neither. They hold flat changes, hence nothing is added in the skip pass.
    if (sources.list && isListSummed(sources.listSummed, skill, effect, kind)) {
        if (!skip)
            sum += sources.listChanges[int(kind)];
    } else if (sources.list) {
        sources.list->addDynamicStatChange(this, skill, effect, kind, skip ? 2 : 0, sum);
    }
    for (StatusEffect* running : statusEffects)
        running->addDynamicStatChange(skip, kind, sum);
    for (int i = 0; i < sources.wornCount; ++i)
        sources.worn[i]->addDynamicStatChange(skip, kind, &sum);
    return sum;
}

float Sentient::sumDynamicStatMults(const Skill* skill, const StatusEffectBase* effect, DynamicStat kind,
                                    const DynamicStatSources& sources)
{
    // Percentages of all sources are summed here, not multiplied together;
    // applyDynamicStatModifiers turns the total into one factor.
    float m = 0.0f;
    if (skill)
        m += skill->getDynamicStatMult(true, this, skill, effect, kind);
    if (sources.list && isListSummed(sources.listSummed, skill, effect, kind))
        m += sources.listMults[int(kind)];
    else if (sources.list)
        m += sources.list->getDynamicStatMult(this, skill, effect, kind);
    for (StatusEffect* running : statusEffects)
        m += running->getDynamicStatMult(kind);
    for (int i = 0; i < sources.wornCount; ++i)
        m += sources.worn[i]->getDynamicStatMult(kind);
    return m;
}

void Sentient::applyDynamicStatModifiers(const Skill* skill, const StatusEffectBase* effect, int pass, DynamicStat kind,
                                         float& value)
{
    DynamicStatSources sources;
    getDynamicStatSources(sources);
    applyDynamicStatModifiers(skill, effect, pass, kind, value, sources);
}

void Sentient::applyDynamicStatModifiers(const Skill* skill, const StatusEffectBase* effect, int pass, DynamicStat kind,
                                         float& value, const DynamicStatSources& sources)
{
    if (pass == 1) {
        const float m = sumDynamicStatMults(skill, effect, kind, sources);
        // Penalties divide instead of multiplying, so a value shrinks but never reaches zero or
        // changes sign through them. With m = 0.5, 30 becomes 45; with m = -0.5 it is divided by
        // 1.5 and becomes 20.
        if (m > 0.0f)
            value *= 1.0f + m;
        else if (m < 0.0f)
            value /= 1.0f - m;
        return;
    }
    // Flat changes count once, in the first additive pass.
    value += sumDynamicStatChanges(skill, effect, kind, pass != 0, sources);
}

void Sentient::modifyDynamicStat(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect, float& value)
{
    DynamicStatSources sources;
    getDynamicStatSources(sources);
    modifyDynamicStat(kind, skill, effect, value, sources);
}

void Sentient::modifyDynamicStat(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect, float& value,
                                 const DynamicStatSources& sources)
{
    // Flat changes come before percentages, so the percentages act on them too: 10 with +5 and 0.2
    // gives 18, not 17.
    applyDynamicStatModifiers(skill, effect, 0, kind, value, sources);
    applyDynamicStatModifiers(skill, effect, 1, kind, value, sources);
    // The third pass is the additive one again, where every source skips its
    // flat change, so its sum is always zero; adding that zero still turns a
    // negative zero into a plain one, as the pass did.
    value += 0.0f;
}

void Sentient::modifyDynamicStatInt(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect, int& value)
{
    float v = float(value);
    modifyDynamicStat(kind, skill, effect, v);
    // The cast drops the fraction towards zero: 7 raised by 0.25 is 8.75 and returns as 8.
    value = int(v);
}

void Sentient::applyEnemyDynamicStatModifiers(DynamicStat kind, float& value)
{
    // The counterpart for the defending side: this sentient's effects and skills alter a value
    // handed in by the caller, while worn items take no part. The order is flat, percentage, flat
    // again. The flat passes write straight into value, so each source sees what earlier ones did
    // to it.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 1) {
            float m = 0.0f;
            for (StatusEffect* running : statusEffects)
                m += running->getDefendingDynamicStatMult(kind);
            if (const auto* list = dynamic_cast<const SkillList*>(skills))
                m += list->getDefendingDynamicStatMult(this, kind);
            if (m > 0.0f)
                value *= 1.0f + m;
            else if (m < 0.0f)
                value /= 1.0f - m;
        } else {
            for (StatusEffect* running : statusEffects)
                running->addDefendingDynamicStatChange(pass != 0, kind, value);
            if (const auto* list = dynamic_cast<const SkillList*>(skills))
                list->addDefendingDynamicStatChange(this, kind, pass, value);
        }
    }
}

float Sentient::getCombatChance(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect)
{
    DynamicStatSources sources;
    getDynamicStatSources(sources);
    return getCombatChance(kind, skill, effect, sources);
}

float Sentient::getCombatChance(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect,
                                const DynamicStatSources& sources)
{
    const CharacterClass* cls = characterClass;
    const float intelligence = float(getStat(CharacterStat::Intelligence));
    float value = 0.0f;
    switch (kind) {
    case DynamicStat::CriticalHit:
    case DynamicStat::CriticalHeal:
    case DynamicStat::MagicCriticalHit:
        // With 20 intelligence and 0.1 per point the start is 5 + 2 = 7. Modifiers are applied
        // after the switch, and the result is not limited to a range here.
        value = 5.0f + intelligence * (cls ? cls->CriticalPerInt : 0.0f);
        break;
    case DynamicStat::CrushingBlow:
        value = 2.0f + float(getStat(CharacterStat::Strength)) * (cls ? cls->CrushingBlowPerStr : 0.0f);
        break;
    case DynamicStat::MagicCrushingBlow:
        value = 2.0f + float(getStat(CharacterStat::Dexterity)) * (cls ? cls->MagicCrushingBlowPerDex : 0.0f);
        break;
    case DynamicStat::StunningBlow:
        value = 2.0f;
        break;
    case DynamicStat::DeepWounds:
        value = 2.0f + float(getStat(CharacterStat::Dexterity)) * (cls ? cls->DeepWoundsPerDex : 0.0f);
        break;
    case DynamicStat::PowerGainMult:
    case DynamicStat::GeneralPower:
    case DynamicStat::ScoreKillMult:
    case DynamicStat::ScoreItemMult:
    case DynamicStat::EscapeNotice:
    case DynamicStat::ItemHealMult:
    case DynamicStat::ItemPowerGainMult:
    case DynamicStat::AggressionMult:
        // Multipliers start at 1, so without modifiers the caller's amount stays unchanged. Kinds
        // not named in this switch start at 0 and consist of modifiers alone.
        value = 1.0f;
        break;
    case DynamicStat::InCombatPowerGainMult:
        value = cls ? cls->CombatPowerRegenMultiplier : 0.0f;
        break;
    case DynamicStat::PowerRegen:
        if (cls) {
            const float spiritBonus = skills ? skills->getStatChangePerAttribute(this, stat(CharacterStat::PowerRegen),
                                                                                 stat(CharacterStat::Spirit))
                                             : 0.0f;
            const float intBonus = skills ? skills->getStatChangePerAttribute(this, stat(CharacterStat::PowerRegen),
                                                                              stat(CharacterStat::Intelligence))
                                          : 0.0f;
            // Skill bonuses raise the yield per attribute point, so they grow with the attribute
            // instead of adding a flat amount.
            value = cls->BasePowerRegen +
                    float(getStat(CharacterStat::Spirit)) * (spiritBonus + cls->PowerRegenPerSpr) +
                    intelligence * (intBonus + cls->PowerRegenPerInt);
        }
        break;
    default:
        break;
    }
    modifyDynamicStat(kind, skill, effect, value, sources);
    return value;
}

// ---------------------------------------------------------------- regeneration, power, stamina, money

void Sentient::regenerate()
{
    if (isDead() || !characterClass)
        return;
    const CharacterClass* cls = characterClass;
    const bool inCombat = hasNearbyGroupEnemy();
    // Found once for every value below: the heal between them changes health alone.
    DynamicStatSources sources;
    getDynamicStatSources(sources);
    // The HealthRegen statistic counts hundredths of a point, so 250 adds 2.5. The combat
    // multiplier touches only a positive total; a loss of health stays the same in a fight.
    float h = getCombatChance(DynamicStat::HealthRegen, nullptr, nullptr, sources) +
              float(getStat(CharacterStat::HealthRegen)) / 100.0f;
    if (h > 0.0f && inCombat)
        h *= cls->CombatHealthRegenMultiplier;
    // A negative amount lowers health, not below 0.
    heal(Random::roundRandomly(h), this, false);

    const int maxPower = getStat(CharacterStat::MaxPower);
    const int power = stat(CharacterStat::Power);
    if (cls->CanRegenPower || cls->CanDrainPower) {
        // Unlike health, the PowerRegen statistic is added as whole points, without division.
        float p = getCombatChance(DynamicStat::PowerRegen, nullptr, nullptr, sources) +
                  float(getStat(CharacterStat::PowerRegen));
        if (p > 0.0f && inCombat)
            p *= getCombatChance(DynamicStat::InCombatPowerGainMult, nullptr, nullptr, sources);
        // The class must allow the direction the total points in. A total of -2 for a class that
        // cannot drain changes nothing, and the fixed PowerRegen below is then skipped as well.
        const bool applies = (p > 0.0f && cls->CanRegenPower) || (p < 0.0f && cls->CanDrainPower);
        if (applies) {
            const int change = Random::roundRandomly(p);
            // subtractStat is given a positive amount and the floor 0, so the sign is turned here.
            if (change >= 0)
                stats.addStat(power, change, maxPower);
            else
                stats.subtractStat(power, -change, 0);
            if (cls->PowerRegen > 0)
                stats.addStat(power, cls->PowerRegen, maxPower);
        }
        // Independent of the total above: it applies even when that was refused, and its sign
        // alone decides between gain and loss.
        if (!inCombat && cls->PowerRegenOutsideCombat != 0.0f) {
            const int r = Random::roundRandomly(cls->PowerRegenOutsideCombat);
            if (cls->PowerRegenOutsideCombat > 0.0f)
                stats.addStat(power, r, maxPower);
            else
                stats.subtractStat(power, r < 0 ? -r : r, 0);
        }
    }
    // Decay waits while PowerRising is set. gainPower sets that flag and updatePowerRising clears
    // it when the timer runs out, so power starts to fall only after a spell without gains.
    if (cls->PowerDirection && getStat(CharacterStat::PowerRising) == 0)
        stats.subtractStat(power, Random::roundRandomly(cls->PowerDecay), 0);
}

void Sentient::gainPower(float amount)
{
    // The negated test also turns away NaN, along with zero and negative amounts.
    if (!(amount > 0.0f))
        return;
    float v = amount * getCombatChance(DynamicStat::PowerGainMult, nullptr, nullptr);
    // The extra gain adds the plain amount, not the multiplied one: 10 with a multiplier of 1.5
    // gives 15, and 25 when the chance succeeds.
    if (getCombatChance(DynamicStat::ExtraPowerGainChance, nullptr, nullptr) > Random::getFloat(100.0f))
        v += amount;
    stats.addStat(stat(CharacterStat::Power), Random::roundRandomly(v), getStat(CharacterStat::MaxPower));
    setPowerRising(true);
    // setPowerRising returns early for a class without PowerDirection, so this line is what sets
    // the flag in that case.
    stats.setStat(stat(CharacterStat::PowerRising), 1);
}

void Sentient::addPower(int amount)
{
    // Bypasses the gain multipliers and the rising flag of gainPower; only the maximum applies.
    stats.addStat(stat(CharacterStat::Power), amount, getStat(CharacterStat::MaxPower));
}

void Sentient::setPowerRising(bool rising)
{
    if (!characterClass || !characterClass->PowerDirection)
        return;
    if (rising) {
        stats.setStat(stat(CharacterStat::PowerRising), 1);
        // Each gain restarts the timer, which pushes the start of the decay back by a full
        // PowerTimer.
        powerRisingTimer.start(characterClass->PowerTimer);
    } else {
        stats.setStat(stat(CharacterStat::PowerRising), 0);
    }
}

void Sentient::updatePowerRising()
{
    if (!characterClass || !characterClass->PowerDirection)
        return;
    // An inactive timer counts as expired. It is started again after the flag is cleared, so the
    // next check falls due one PowerTimer later.
    if (!powerRisingTimer.isActive() || powerRisingTimer.isExpired()) {
        stats.setStat(stat(CharacterStat::PowerRising), 0);
        powerRisingTimer.start(characterClass->PowerTimer);
    }
}

void Sentient::changeStamina(int amount)
{
    if (amount > 0)
        stats.addStat(stat(CharacterStat::Stamina), amount, getStat(CharacterStat::MaxStamina));
    else if (amount < 0)
        stats.subtractStat(stat(CharacterStat::Stamina), amount == INT32_MIN ? INT32_MAX : -amount, 0);
}

void Sentient::addMoney(int amount)
{
    // The limit comes from the game rules and is 0 while no rules exist.
    const int cap = GameRules::instance() ? GameRules::instance()->MaxMoney : 0;
    stats.addStat(stat(CharacterStat::Money), amount, cap);
}
