// The set-up rules of the quests that change the world around them: wars and
// truces between factions, monster quarrels, uprisings, revenge, plagues,
// meetings of unique monsters and attacks on the town; and the victims and
// vendors those quests pick. A rule that cannot be met cancels the quest
// quietly.

#include <algorithm>

#include "covenants/Covenant.h"
#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Vendor.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestSetUpRules.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"

namespace quest_setup {

namespace {

// Sets up the quests that alter relations between factions or strike the town, and supplies the
// victim and vendor choices they and other quest types use. Each setUp function picks its monster
// types from the parent quest, a subject entity or a random draw, checks them, and then stores
// them as goals or as the quest's monster type. The order of goals 0 and 1 matters between quests:
// a war, a truce or a monster quest reads the two sides from its parent's goals. Wars, status
// effects and announcements come after the cancelling checks, so a cancelled quest leaves the
// factions and the town alone.
Quest* asQuest(QuestBase* quest)
{
    return dynamic_cast<Quest*>(quest);
}

// Null gives false, so setUpMonsterQuest needs no separate null test for its first type.
bool isOrdinary(const MonsterType* type)
{
    return type && !type->isUnique() && !type->isLegend();
}

MonsterType* ordinaryVersion(MonsterType* type)
{
    return type ? type->getNormalVersion() : nullptr;
}

// Both factions exist, differ, are not at war yet and may go to war.
bool mayStartWar(int fa, int fb)
{
    const FactionSystem* factions = FactionSystem::instance();
    return factions && fa >= 0 && fb >= 0 && fa != fb && !factions->areAtWar(fa, fb) && factions->canGoToWar(fa, fb);
}

String factionDisplayName(const MonsterType* type)
{
    const FactionSystem* factions = FactionSystem::instance();
    return factions ? factions->getFactionDisplayName(factionOf(type)) : String();
}

void broadcast(const String& text)
{
    ServerContext* server = ServerContext::running();
    server->messages.broadcastMessage(text, 3, true);
}

// The count starts at zero. A targetCount of 0 makes a goal that asks for no kills and only
// carries a type, as the second side of a monster quest does.
QuestGoal makeGoal(MonsterType* type, int targetCount, int rarity)
{
    QuestGoal goal;
    goal.count = 0;
    goal.targetCount = targetCount;
    goal.monsterType = type;
    goal.rarity = rarity;
    return goal;
}

// n distinct unique types of the quest's level range in random order; empty when fewer exist.
Array<MonsterType*> drawDistinctUniques(const Quest& quest, int n)
{
    Array<MonsterType*> candidates;
    if (const ServerContext* context = ServerContext::running())
        context->questBoard.collectMonsterTypes(5, quest.getMinLevel(), quest.getMaxLevel(), candidates);
    // A count of zero or less is turned away before the resize below, where a negative number
    // would become a huge size_t.
    if (n <= 0 || candidates.count() < n)
        return {};
    // Shuffles from the end, each place swapping with a random one at or below it. Getting i + 1
    // as its limit lets the draw return i itself, so an entry may also stay where it is.
    for (int i = candidates.count() - 1; i > 0; --i)
        std::swap(candidates[size_t(i)], candidates[size_t(Random::getInt(i + 1, 0))]);
    candidates.resize(size_t(n));
    return candidates;
}

}  // namespace

// Finds two sides, reduces them to their ordinary kinds, weighs their reputation against a random
// draw and only then declares war. Sides that the subjects or the parent leave open are drawn from
// the level range.
void setUpWar(Quest& quest, QuestBase* parent, Entity* subject, Entity* second)
{
    const QuestDefinition& def = *quest.definition;
    FactionSystem* factions = FactionSystem::instance();
    const GameRules* rules = GameRules::instance();
    MonsterType* a = nullptr;
    MonsterType* b = nullptr;
    MonsterType* inherited = nullptr;
    bool inheritedFirst = false;
    if (subject && second) {
        a = monsterTypeOfEntity(subject);
        b = monsterTypeOfEntity(second);
    } else if (parent && parent->isBoss()) {
        // The boss's rival is the strongest unique that might overthrow it; without one both sides are drawn.
        if (const Quest* rival = Quest::findBestBossQuest()) {
            a = parent->getGoalMonsterType(0);
            b = rival->getGoalMonsterType(0);
        }
    } else if (parent && parent->getType() == QuestType::War) {
        // A war that follows a war keeps one side of its parent, chosen by an even draw, in the
        // same goal position. The other side stays null here and is filled from the pool.
        inheritedFirst = Random::getFloat(1.0f, 0) < 0.5f;
        if (inheritedFirst)
            inherited = a = parent->getGoalMonsterType(0);
        else
            inherited = b = parent->getGoalMonsterType(1);
    } else if (parent && parent->getType() == QuestType::Meeting) {
        a = parent->getGoalMonsterType(0);
        b = parent->getGoalMonsterType(1);
    } else if (parent) {
        // Other parents offer only one side; the opponent comes from the pool below.
        a = parent->getGoalMonsterType(0);
    }
    if (!a || !b) {
        Array<MonsterType*> pool;
        rules->selectMonsterTypes(0, pool, quest.getMinLevel(), quest.getMaxLevel());
        // Two types are the least from which two different sides can come. The two draws are
        // independent and may still pick the same type, which the a == b test below catches.
        if (pool.count() < 2) {
            quest.cancelled = true;
            return;
        }
        if (!a)
            a = pool[size_t(Random::getInt(pool.count(), 0))];
        if (!b)
            b = pool[size_t(Random::getInt(pool.count(), 0))];
    }
    // Bosses and meeting guests are named monsters, but the war is fought by their common kinds.
    // The comparison has to follow this step, since two different uniques can share one ordinary
    // version.
    a = ordinaryVersion(a);
    b = ordinaryVersion(b);
    if (!a || !b || a == b || !factions) {
        quest.cancelled = true;
        return;
    }
    const float r = typeReputation(a, b);
    // Factions that already stand below the dislike limit do not get a new war quest.
    if (r < maxDislike()) {
        quest.cancelled = true;
        return;
    }
    // Friends seldom fall out; a war that grows out of another quest always breaks out.
    float x = r;
    // x = 0 sets the limit to 100 * 100, the whole range of the draw, so the odds do not stand in
    // the way of a war with a parent. It can still be cancelled by mayStartWar.
    if (parent)
        x = 0.0f;
    else if (r < 50.0f)
        x = r * def.ReputationMult;
    else if (r > 50.0f)
        x = def.ReputationMult != 0.0f ? std::min(r / def.ReputationMult, 100.0f) : 100.0f;
    // The chance of war is (100 - x) squared out of 10000. A neutral 50 gives 2500, or 25 percent.
    // With a ReputationMult of 0.8, r = 40 becomes 32 and gives 4624, about 46 percent, while r =
    // 60 becomes 75 and gives 625, about 6 percent.
    const float draw = Random::getFloat(10000.0f, 0);
    const int fa = factionOf(a);
    const int fb = factionOf(b);
    if (!(draw < (100.0f - x) * (100.0f - x)) || !mayStartWar(fa, fb)) {
        quest.cancelled = true;
        return;
    }
    quest.goals.clear();
    quest.goals.push_back(makeGoal(a, 1, 0));
    quest.goals.push_back(makeGoal(b, 1, 0));
    // Declared only now, when nothing can cancel the quest any more, because the change to the
    // factions outlives this function.
    factions->declareWar(fa, fb);
    if (inherited) {
        // The new side joins the inherited one against the parent war's other side.
        const MonsterType* newSide = inheritedFirst ? b : a;
        // If the parent war was A against B and A was inherited, B is the common enemy. With C as
        // the new side, the message receives C, B and A in that order.
        const MonsterType* parentOther = parent->getGoalMonsterType(inheritedFirst ? 1 : 0);
        broadcast(LocSystem::buildKey("QuestEventWarWar", "%s %s %s", factionDisplayName(newSide).c_str(),
                                      factionDisplayName(parentOther).c_str(), factionDisplayName(inherited).c_str()));
    }
}

// Ends the war between the parent's first two goals. Without a parent, or when those factions are
// not at war, nothing happens and the quest is not cancelled.
void setUpTruce(Quest& quest, QuestBase* parent)
{
    (void)quest;
    if (!parent)
        return;
    const MonsterType* a = parent->getGoalMonsterType(0);
    const MonsterType* b = parent->getGoalMonsterType(1);
    if (makePeaceBetween(a, b))
        broadcast(LocSystem::buildKey("QuestEventEndWar", "%s %s", factionDisplayName(a).c_str(),
                                      factionDisplayName(b).c_str()));
}

void setUpMonsterQuest(Quest& quest, QuestBase* parent)
{
    const QuestDefinition& def = *quest.definition;
    MonsterType* first = nullptr;
    MonsterType* second = nullptr;
    if (!parent) {
        first = randomLevelType(quest.level);
        second = randomLevelType(quest.level);
        // The two sides must differ in archetype as well as in type, so two variants of one kind
        // cannot quarrel. The second side is the one that hands out the quest and must be allowed
        // to.
        const bool fits = first && second && first != second && first->archetype != second->archetype &&
                          archetypeOf(second) && archetypeOf(second)->CanGiveMonsterQuest;
        if (!fits) {
            quest.cancelled = true;
            return;
        }
        const float x = typeReputation(first, second);
        // The same squared odds as in setUpWar, without the multiplier: a reputation of 50 passes
        // about 25 percent of the time, one of 80 only 400 times in 10000, or 4 percent.
        if (Random::getFloat(10000.0f, 0) > (100.0f - x) * (100.0f - x)) {
            quest.cancelled = true;
            return;
        }
        const int fa = factionOf(first);
        const int fb = factionOf(second);
        const FactionSystem* factions = FactionSystem::instance();
        if (!factions || fa < 0 || fb < 0 || fa == fb || !factions->canGoToWar(fa, fb)) {
            quest.cancelled = true;
            return;
        }
    } else if (parent->getType() != QuestType::MonsterQuest && Random::getFloat(1.0f, 0) >= 0.5f) {
        first = parent->getGoalMonsterType(1);
        second = parent->getGoalMonsterType(0);
    } else {
        first = parent->getGoalMonsterType(0);
        second = parent->getGoalMonsterType(1);
    }
    first = ordinaryVersion(first);
    second = ordinaryVersion(second);
    // The giver wants its own kind hunted, so the first side is replaced by the second whatever
    // was chosen above.
    if (def.OwnKind)
        first = second;
    if (!isOrdinary(first) || !archetypeOf(second) || !archetypeOf(second)->CanBeQuestGoal) {
        quest.cancelled = true;
        return;
    }
    // Only the first goal is hunted; the second names who asks for it.
    quest.goals.clear();
    // The order is fixed: goal 0 is hunted and goal 1 asks. A follow-up monster quest reads the
    // sides back by these positions.
    quest.goals.push_back(makeGoal(first, 1, 0));
    quest.goals.push_back(makeGoal(second, 0, 0));
}

void setUpPlague(Quest& quest, QuestBase* parent)
{
    const QuestDefinition& def = *quest.definition;
    const World* world = World::instance();
    MonsterType* target = randomLevelType(quest.level);
    // The monster must be able to appear on the quest's level and must have a quest item,
    // otherwise the cure could not be gathered there.
    if (!target || !world || !world->canSpawnMonsterType(target, quest.getLevelId()) || !target->hasQuestItemName()) {
        quest.cancelled = true;
        return;
    }
    Entity* only = nullptr;
    // A synced plague strikes the parent's main actor and nobody else. Without a parent the
    // setting has no effect and the victim is drawn freely.
    if (def.SyncVictim && parent) {
        Quest* parentQuest = asQuest(parent);
        only = parentQuest ? parentQuest->getMainActor() : nullptr;
        if (!only) {
            quest.cancelled = true;
            return;
        }
        quest.mainActor = only;
    }
    // Passing only narrows the choice to that one person, who must still be alive and not yet a
    // victim. The result may be empty.
    const QuestVictim victim = quest.pickVictim(only);
    Sentient* struck = Sentient::cast(victim.victim.get());
    if (!struck) {
        quest.cancelled = true;
        return;
    }
    quest.setMonsterType(target);
    // The victim is recorded after the last check because addVictim also changes the victim's
    // happiness.
    quest.addVictim(victim);
    if (def.StatusEffect)
        struck->addStatusEffect(def.StatusEffect, struck, 1);
}

void setUpMeeting(Quest& quest)
{
    const QuestDefinition& def = *quest.definition;
    const FactionSystem* factions = FactionSystem::instance();
    const int n = Random::getIntRange(def.MinCount, def.MaxCount, 0);
    const Array<MonsterType*> drawn = drawDistinctUniques(quest, n);
    // A meeting needs at least two guests, since goals 0 and 1 are compared below and are the two
    // sides of a war that grows out of it. Drawing a count of 1 therefore cancels the quest.
    if (drawn.count() < 2 || !factions) {
        quest.cancelled = true;
        return;
    }
    quest.goals.clear();
    for (MonsterType* type : drawn)
        quest.goals.push_back(makeGoal(type, 1, rollRarity(def)));
    const MonsterType* a = quest.goals[0].monsterType;
    const MonsterType* b = quest.goals[1].monsterType;
    // Only the first two guests are tested; further ones just attend. The two must be able to go
    // to war with each other later, so they may neither be at war already nor hate each other.
    const bool fits = archetypeOf(a) && archetypeOf(a)->CanHaveUprising && archetypeOf(b) &&
                      archetypeOf(b)->CanHaveUprising && mayStartWar(factionOf(a), factionOf(b)) &&
                      factions->levelOfReputation(typeReputation(a, b)) != FactionSystem::Hate;
    if (!fits)
        quest.cancelled = true;
}

void setUpUprising(Quest& quest, QuestBase* parent, Entity* subject)
{
    const QuestDefinition& def = *quest.definition;
    // False only for a parent of type Meeting; it is handed on to pickRelatedMonsterType.
    const bool allowAny = !(parent && parent->getType() == QuestType::Meeting);
    MonsterType* target = nullptr;
    const Actor* rebel = Actor::cast(subject);
    // A subject counts as the rebel unless its archetype marks it as an NPC. An NPC subject is
    // ignored, and the parent or the definition decides instead.
    if (rebel && !(rebel->getArchetype() && rebel->getArchetype()->Npc)) {
        target = monsterTypeOfEntity(subject);
        if (!quest.placeOnLevel(subject->position.level)) {
            quest.cancelled = true;
            return;
        }
    } else {
        bool fromParent = false;
        if (parent) {
            MonsterType* second = parent->getGoalMonsterType(1);
            MonsterType* first = parent->getGoalMonsterType(0);
            // The second goal is used in about half the cases, the first in the rest or when there
            // is no second. If the first is missing as well, fromParent stays false and the
            // defaults below apply.
            if (!second || Random::getFloat(1.0f, 0) >= 0.5f) {
                if (first) {
                    target = quest.pickRelatedMonsterType(first, parent->isBoss(), allowAny);
                    fromParent = true;
                }
            } else {
                target = quest.pickRelatedMonsterType(second, parent->isBoss(), allowAny);
                fromParent = true;
            }
        }
        // Once the parent was asked, its answer stands: a null from pickRelatedMonsterType leads
        // to the cancel below, not to a default monster.
        if (!fromParent) {
            const GameRules* rules = GameRules::instance();
            if (!def.DefaultMonsterArchetype.empty())
                target = rules->pickMonsterTypeOfArchetype(def.DefaultMonsterArchetype, quest.level);
            else if (!def.DefaultMonster.empty())
                target = namedType(def.DefaultMonster);
            else
                target = randomLevelType(quest.level);
        }
    }
    // Also catches a null target, which has no archetype.
    if (!archetypeOf(target) || !archetypeOf(target)->CanHaveUprising) {
        quest.cancelled = true;
        return;
    }
    quest.setMonsterType(target);
}

void setUpRevenge(Quest& quest, QuestBase* parent)
{
    const QuestDefinition& def = *quest.definition;
    // Rolled once at the start, so the upgrade of an ordinary killer and the free draw work with
    // the same result.
    const int rarity = rollRarity(def);
    MonsterType* target = nullptr;
    if (parent && (parent->getType() == QuestType::UniqueMonsterSpotted || parent->isBoss())) {
        // The parent's own monster is the one to take revenge on, so no victim or killer is
        // needed.
        target = parent->monsterType;
        quest.syncSeedWithParent(parent);
    } else if (parent) {
        Quest* parentQuest = asQuest(parent);
        Actor* victim = parentQuest ? parentQuest->getMainActor() : nullptr;
        if (!victim) {
            quest.cancelled = true;
            return;
        }
        if (quest.getType() == QuestType::GhostRevenge) {
            quest.syncSeedWithParent(parent);
            quest.syncNpcName(parent);
        } else {
            // The first half of the texts speak of a woman, the second of a man.
            const bool wantsFemale = quest.subjectIndex < def.TextList.count() / 2;
            // The two flags are equal exactly when the text and the victim do not match. With six
            // texts, index 1 speaks of a woman; a male victim makes both flags true and the quest
            // is cancelled.
            if (wantsFemale == victim->isMale()) {
                quest.cancelled = true;
                return;
            }
        }
        // If no killer with a monster type is found, target stays null and the quest is cancelled
        // further down. The random draw is only for quests without a parent.
        const Actor* killer = Actor::cast(victim->getKiller());
        if (MonsterType* type = killer ? killer->getMonsterType() : nullptr) {
            if (type->isUnique() || type->isLegend()) {
                target = type;
            } else {
                // An ordinary killer becomes a named one; the quest no longer follows its parent.
                quest.hasParent = false;
                target = rarity == int(MonsterRarity::Legend) ? type->legendVersion : type->getRandomUniqueVersion();
            }
        }
    } else {
        target = randomRareCandidate(quest, rarity);
    }
    // Settles what the branches left open, such as a parent monster that is not rare or a killer
    // without a named version. The avenged monster must also be able to move.
    if (!target || !(target->isUnique() || target->isLegend()) || !archetypeOf(target) ||
        !archetypeOf(target)->CanMove) {
        quest.cancelled = true;
        return;
    }
    quest.setMonsterType(target);
}

void setUpTownAttack(Quest& quest, QuestBase* parent)
{
    const QuestDefinition& def = *quest.definition;
    const GameRules* rules = GameRules::instance();
    Quest* parentQuest = asQuest(parent);
    MonsterType* target = nullptr;
    // What the definition names comes before what the parent suggests, and an unknown name or an
    // archetype without a fitting type cancels at the archetype test instead of trying the next
    // source.
    if (!def.DefaultMonsterArchetype.empty()) {
        target = rules->pickMonsterTypeOfArchetype(def.DefaultMonsterArchetype, quest.level);
    } else if (!def.DefaultMonster.empty()) {
        target = namedType(def.DefaultMonster);
    } else if (parentQuest && parent->getType() == QuestType::MonsterQuest && parentQuest->getMainActor()) {
        target = monsterTypeOfEntity(parentQuest->getMainActor());
    } else if (MonsterType* parentType = parent ? parent->getGoalMonsterType(0) : nullptr) {
        target = quest.pickRelatedMonsterType(parentType, parent->isBoss(), true);
        // An attack within a war against barbarians must come from the same type as the parent's
        // monster, so a merely related kind is refused.
        if (parent->getType() == QuestType::WarAgainstBarbarians && target != parent->monsterType) {
            quest.cancelled = true;
            return;
        }
    } else {
        target = randomLevelType(quest.level);
    }
    if (!archetypeOf(target) || !archetypeOf(target)->CanBeSpawned) {
        quest.cancelled = true;
        return;
    }
    quest.setMonsterType(target);
    // Comes last, after the monster type is set and all checks have passed, so that no attack is
    // announced which then gets cancelled.
    quest.announceTownAttackHouse(parent, true);
}

}  // namespace quest_setup

// ---------------------------------------------------------------- victims and vendors

QuestVictim Quest::pickVictim(Entity* only) const
{
    Array<QuestVictim> candidates;
    // Leaves out the dead, those already among this quest's victims and, if only is given,
    // everybody else. The three loops below feed it, and the two indices record where a person was
    // found.
    auto consider = [&](Entity* person, int covenantIndex, int memberIndex) {
        if (!person || !person->isAlive() || (only && person != only))
            return;
        for (const QuestVictim& victim : victims)
            if (victim.victim.get() == person)
                return;
        QuestVictim candidate;
        candidate.victim = person;
        candidate.covenantIndex = covenantIndex;
        candidate.memberIndex = memberIndex;
        candidates.push_back(candidate);
    };
    const ServerContext* context = ServerContext::running();
    // Town NPCs are stored with covenant -1 and their slot as the member index. NPCs that take no
    // damage are skipped here.
    for (int i = 0; i < context->town.slotCount(); ++i)
        if (Actor* npc = context->town.npc(i); npc && !(npc->flags & EntityFlags::TakeNoDamage))
            consider(npc, -1, i);
    // Recruits are stored with their covenant's index and their place in its list.
    for (int c = 0; c < context->covenants.count(); ++c)
        if (const Covenant* covenant = context->covenants.get(c))
            for (int m = 0; m < covenant->recruits.count(); ++m)
                consider(covenant->getRecruitEntity(m), c, m);
    Array<Entity*> players;
    context->players.collect(players);
    for (Entity* player : players) {
        const Covenant* covenant = player ? player->getCovenant() : nullptr;
        // Players have a member index of -1, which tells them apart from recruits of the same
        // covenant and from town NPCs.
        consider(player, covenant ? covenant->index : -1, -1);
    }
    if (candidates.empty())
        return {};
    // One even draw over all groups together, so a town with many NPCs is struck more often than a
    // lone player.
    return candidates[size_t(Random::getInt(candidates.count(), 0))];
}

// Only a plague changes the victim's happiness here, and only for a victim that is an Actor. A
// kidnapping makes the same change itself in setUp.
void Quest::addVictim(const QuestVictim& victim)
{
    victims.push_back(victim);
    if (getType() == QuestType::Plague && definition)
        if (Actor* actor = Actor::cast(victim.victim.get()))
            actor->changeHappiness(definition->SpecificHappinessChange);
}

// The thief quest scans the town slots with this. A slot counts when it holds a vendor who is
// available and has random stock.
bool Quest::isRobbableVendor(int slot) const
{
    const ServerContext* context = ServerContext::running();
    Vendor* vendor = Vendor::cast(context->town.npc(slot));
    return vendor && context->town.isAvailable(vendor) && vendor->hasRandomStock();
}
