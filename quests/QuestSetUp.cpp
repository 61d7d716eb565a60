// What a new quest is about, by type: its target monster type, its goals,
// its main and second actor and the town NPC it concerns. A rule that cannot
// be met cancels the quest quietly; the creator tries again with a new one.

#include <algorithm>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/PersistentPlayerList.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestSetUpRules.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"

namespace quest_setup {

// Decides what a new quest is about. setUp switches on the quest type and fills in the target
// monster type, goals, actors or item entry, taking them from the definition, the parent quest,
// the entities passed in or a random draw. The quest_setup helpers look up and draw monster types
// and compare factions, both for setUp and for longer rules such as setUpWar. A failed rule sets
// the cancelled flag, whether it fails in the switch or in one of those longer rules, and setUp
// tests that flag before it goes on to the reward and question steps.
MonsterType* randomLevelType(int level)
{
    const GameRules* rules = GameRules::instance();
    const int n = rules->countMonsterTypesAtLevel(level, 0);
    return n > 0 ? rules->getNthMonsterTypeAtLevel(level, Random::getInt(n, 0), 0) : nullptr;
}

// An empty name means the definition names no monster, so it gives null without a lookup. Callers
// treat null as "go on to the next source", or cancel.
MonsterType* namedType(const String& name)
{
    const GameRules* rules = GameRules::instance();
    return name.empty() ? nullptr : rules->findMonsterType(name);
}

// With a LegendChance of 0.25, a draw of 0.1 gives Legend and a draw of 0.6 gives Unique. A chance
// of zero or less skips the draw altogether and gives Unique.
int rollRarity(const QuestDefinition& def)
{
    return def.LegendChance > 0.0f && def.LegendChance > Random::getFloat(1.0f, 0) ? int(MonsterRarity::Legend)
                                                                                   : int(MonsterRarity::Unique);
}

MonsterType* randomRareCandidate(const Quest& quest, int rarity)
{
    const ServerContext* context = ServerContext::running();
    Array<MonsterType*> candidates;
    // The collection takes the rarity as a plain number, so the enum value is turned into 6 or 5
    // here. The range comes from the quest, so a quest that is to be moved to another level has to
    // be placed before this draw.
    context->questBoard.collectMonsterTypes(rarity == int(MonsterRarity::Legend) ? 6 : 5, quest.getMinLevel(),
                                            quest.getMaxLevel(), candidates);
    return candidates.empty() ? nullptr : candidates[size_t(Random::getInt(candidates.count(), 0))];
}

// Passes a null type through as a null archetype, so callers can test a missing type and a missing
// archetype with one check.
const MonsterArchetype* archetypeOf(const MonsterType* type)
{
    return type ? type->archetype : nullptr;
}

int factionOf(const MonsterType* type)
{
    const FactionSystem* factions = FactionSystem::instance();
    return factions && type ? factions->getFactionIndex(type->getFactionName()) : -1;
}

float typeReputation(const MonsterType* a, const MonsterType* b)
{
    const FactionSystem* factions = FactionSystem::instance();
    const int fa = factionOf(a);
    const int fb = factionOf(b);
    // 50 is the middle of the scale that setUpWar works with: a type without a faction counts as
    // neither friend nor enemy, and it passes a dislike test whose limit is 50 or lower.
    if (!factions || fa < 0 || fb < 0)
        return 50.0f;
    return factions->getFactionReputation(fa, fb);
}

// The lowest reputation that still counts as bearable. Without a faction system it is 0, which the
// neutral 50 from typeReputation then passes.
float maxDislike()
{
    const FactionSystem* factions = FactionSystem::instance();
    return factions ? factions->maxDislikeReputation : 0.0f;
}

MonsterType* monsterTypeOfEntity(Entity* entity)
{
    const Actor* actor = Actor::cast(entity);
    MonsterType* type = actor ? actor->getMonsterType() : nullptr;
    // Types below Unique are already ordinary and are returned as they are. From Unique upwards
    // the type is traced to the entry it is based on, so that a quest can aim at the common kind
    // behind a named monster.
    if (!type || int(type->Rarity) < int(MonsterRarity::Unique))
        return type;
    const DatabaseEntry* entry = type->getEntry();
    const GameRules* rules = GameRules::instance();
    // A named type with no base entry has no common kind to fall back on, so it stands for itself.
    // Callers may therefore still receive a unique or legend type.
    if (!entry || !entry->getBase())
        return type;
    return rules->getMonsterTypeByEntryId(entry->getBase()->getId());
}

// The result tells whether anything changed, and setUpTruce uses it to announce a peace only when
// a war really ended.
bool makePeaceBetween(const MonsterType* a, const MonsterType* b)
{
    FactionSystem* factions = FactionSystem::instance();
    const int fa = factionOf(a);
    const int fb = factionOf(b);
    if (!factions || !factions->areAtWar(fa, fb))
        return false;
    factions->makePeace(fa, fb);
    return true;
}

}  // namespace quest_setup

using namespace quest_setup;

namespace {

// Gives null for a null parent as well as for a parent that is not a Quest, so one test on the
// result covers both cases.
Quest* asQuest(QuestBase* quest)
{
    return dynamic_cast<Quest*>(quest);
}

// A fallen hero of the user's earlier worlds whose killer becomes the target:
// false cancels the quest; a killer that is neither unique nor legend leaves
// the target empty for the rarity draw.
bool pickFallenHero(Quest& quest, MonsterType*& target)
{
    const PersistentPlayerList* fallen = PersistentPlayerList::instance();
    const World* world = World::instance();
    if (!fallen || !world)
        return false;
    quest.fallenHeroIndex = fallen->pickFallenPlayer(world->getMinLevelDifficulty(), world->getMaxLevelDifficulty());
    if (quest.fallenHeroIndex < 0)
        return false;
    MonsterType* killer = fallen->getKillerType(quest.fallenHeroIndex);
    // Returning true with target still null is deliberate: the hero stays recorded in
    // fallenHeroIndex, and setUp then draws a rare monster as the target.
    if (!killer || !(killer->isUnique() || killer->isLegend()))
        return true;
    const int levelIndex = killer->getMinLevel(true);
    // The level is checked against the world's level count before placeOnLevel is tried. In a
    // world of 10 levels, a killer whose lowest level is 10 or more cancels the quest.
    if (levelIndex >= world->getLevelCount() || !quest.placeOnLevel(levelIndex))
        return false;
    target = killer;
    return true;
}

}  // namespace

void Quest::setUp(QuestBase* parent, Entity* subject, Entity* second)
{
    if (!definition)
        return;
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    Quest* parentQuest = asQuest(parent);
    MonsterType* parentGoal = parent ? parent->getGoalMonsterType(0) : nullptr;
    // Returns void, so a rule can set the flag and leave setUp in one statement with "return
    // cancel()". Anything a rule has already written to the quest or the world stays, so steps
    // that touch the world belong after the last check.
    auto cancel = [this] { cancelled = true; };

    switch (getType()) {
    case QuestType::KillMonsters:
    case QuestType::Recruit: {
        // The parent's goal comes first, then the definition's default, then a random type of the
        // level. The archetype test below applies to whichever source won, so an unsuitable parent
        // goal cancels instead of falling through to the next source.
        MonsterType* target = parentGoal;
        if (!target)
            target = namedType(def.DefaultMonster);
        if (!target)
            target = randomLevelType(level);
        if (!target || !archetypeOf(target) || !archetypeOf(target)->CanBeQuestGoal)
            return cancel();
        setMonsterType(target);
        break;
    }
    case QuestType::UniqueMonsterSpotted:
    case QuestType::Assassin: {
        MonsterType* target = nullptr;
        if (def.FallenHero) {
            if (!pickFallenHero(*this, target))
                return cancel();
        } else if (subject) {
            const Actor* actor = Actor::cast(subject);
            if (!actor || !actor->getMonsterType())
                return cancel();
            target = actor->getMonsterType();
            // The quest moves to the level where the subject stands, since its target is the type
            // of that very monster.
            if (!placeOnLevel(subject->position.level))
                return cancel();
        } else {
            target = namedType(def.DefaultMonster);
            // An uprising's follow-up hunts a named version of the parent's rebels, legend or
            // unique by the same odds as rollRarity. A version that does not exist leaves target
            // null and leads to the general draw below.
            if (!target && parent && parent->getType() == QuestType::Uprising && parentGoal) {
                target = def.LegendChance > 0.0f && def.LegendChance > Random::getFloat(1.0f, 0)
                             ? parentGoal->legendVersion
                             : parentGoal->getRandomUniqueVersion();
            }
        }
        // Reached with no target after a fallen hero with an ordinary killer, an empty or unknown
        // default name, or an uprising without a fitting version. A subject has already supplied
        // its own type by now.
        if (!target)
            target = randomRareCandidate(*this, rollRarity(def));
        // Tested on every path, not only for the drawn candidate: a subject or
        // default monster of an ordinary kind would make a "unique" quest that
        // any monster of that common kind completes.
        if (!target || !(target->isUnique() || target->isLegend()))
            return cancel();
        if (getType() == QuestType::Assassin && !(archetypeOf(target) && archetypeOf(target)->CanBeAssassin))
            return cancel();
        setMonsterType(target);
        break;
    }
    case QuestType::MonsterQuestItem: {
        MonsterType* target = namedType(def.DefaultMonster);
        if (!target)
            target = randomLevelType(level);
        // The archetype has to name a quest item, because a monster without one has nothing to
        // drop for this quest.
        if (!target || !archetypeOf(target) || archetypeOf(target)->QuestItemName.empty())
            return cancel();
        setMonsterType(target);
        break;
    }
    case QuestType::LevelQuestItem:
    case QuestType::PoisonedSupply: {
        const World* world = World::instance();
        // A default item of the definition wins over the random one. Without a world there is no
        // random item either, and the null entry cancels.
        itemEntry = def.DefaultItem ? def.DefaultItem : world ? world->getRandomQuestItem(getLevelId()) : nullptr;
        if (!itemEntry)
            return cancel();
        break;
    }
    case QuestType::KillMonsterGroup: {
        // The group shares its parent's level and seed. Both are copied before initialise runs,
        // and the candidates further down are collected after it, so keep this order.
        if (parentGoal) {
            level = parent->level;
            seed = parent->seed;
            initialise(false);
        }
        const int n = Random::firstSuccess(def.MinCount, def.MaxCount, 0.5f, 0);
        goals.clear();
        goals.resize(size_t(std::max(n, 0)));
        Array<MonsterType*> candidates;
        context->questBoard.collectMonsterTypes(5, QuestBase::getMinLevel(), QuestBase::getMaxLevel(), candidates);
        // Twice as many candidates as goals are required because some may be turned down for
        // hating an earlier choice. With n = 3, five candidates cancel the quest, while six are
        // enough to start. The test on n also keeps a negative count away from the size_t
        // conversion in resize.
        if (n <= 0 || candidates.count() < 2 * n)
            return cancel();
        // 2n distinct candidates in random order; the parent's type leads when there is one.
        for (int i = candidates.count() - 1; i > 0; --i)
            std::swap(candidates[size_t(i)], candidates[size_t(Random::getInt(i + 1, 0))]);
        candidates.resize(size_t(2 * n));
        if (parentGoal)
            candidates.insert(candidates.begin(), parentGoal);
        // Runs on across all goals and never goes back, so a candidate that was chosen or turned
        // down is not looked at again.
        size_t next = 0;
        for (int i = 0; i < n; ++i) {
            QuestGoal& goal = goals[size_t(i)];
            goal.rarity = rollRarity(def);
            goal.count = 0;
            goal.targetCount = 1;
            MonsterType* chosen = nullptr;
            while (!chosen && next < candidates.size()) {
                MonsterType* candidate = candidates[next++];
                bool accepted = true;
                // A candidate has to get on with each goal chosen so far, not just the previous
                // one. The first goal has nobody to compare with, so the parent's type, when there
                // is one, always takes it.
                for (int j = 0; j < i && accepted; ++j)
                    accepted = typeReputation(candidate, goals[size_t(j)].monsterType) >= maxDislike();
                if (accepted)
                    chosen = candidate;
            }
            if (!chosen)
                return cancel();
            goal.monsterType = chosen;
        }
        break;
    }
    case QuestType::RenegadeAttack:
        // A renegade attack is built on its parent's main actor and seed, so it cannot stand
        // alone.
        if (!parentQuest)
            return cancel();
        syncSeedWithParent(parent);
        mainActor = parentQuest->getMainActor();
        break;
    case QuestType::Escort:
        // An escort needs somewhere to go: the start and the destination must be different levels.
        if (getLevelId() == getSecondLevelId())
            return cancel();
        break;
    case QuestType::DeadlyPoison: {
        MonsterType* target = randomLevelType(level);
        // subjectIndex is used as a town slot here, so the slot may be empty. The poisoned person
        // must be available in town and must not be an avatar, and the monster must carry a quest
        // item.
        Actor* npc = context->town.npc(subjectIndex);
        if (!npc || !context->town.isAvailable(npc) || npc->getNpcType() == NpcType::Avatar || !target ||
            !target->hasQuestItemName())
            return cancel();
        setMonsterType(target);
        mainActor = npc;
        takeNpcName(npc);
        break;
    }
    case QuestType::Petrify: {
        MonsterType* target = randomLevelType(level);
        if (!pickPetrifySubject() || !target || !target->hasQuestItemName())
            return cancel();
        setMonsterType(target);
        break;
    }
    case QuestType::Illness: {
        MonsterType* target = randomLevelType(level);
        // The subject is picked first, and takeNpcName below then reads mainActor, which this case
        // does not set itself.
        if (!pickIllnessSubject() || !target || !target->hasQuestItemName())
            return cancel();
        setMonsterType(target);
        takeNpcName(mainActor.get());
        break;
    }
    case QuestType::Kidnapping: {
        Actor* npc = context->town.npc(subjectIndex);
        if (!npc || npc->getNpcType() == NpcType::Steward || npc->getNpcType() == NpcType::Avatar ||
            !context->town.isAvailable(npc))
            return cancel();
        mainActor = npc;
        MonsterType* target = nullptr;
        // The parent's monster becomes the kidnapper only if it is able to kidnap and is unique or
        // legend. Otherwise a rare type is drawn, and that one must pass the CanKidnap test too.
        if (parentGoal && archetypeOf(parentGoal) && archetypeOf(parentGoal)->CanKidnap &&
            (parentGoal->isUnique() || parentGoal->isLegend()))
            target = parentGoal;
        if (!target)
            target = randomRareCandidate(*this, rollRarity(def));
        if (!archetypeOf(target) || !archetypeOf(target)->CanKidnap)
            return cancel();
        setMonsterType(target);
        // The change of mood comes after the last check, so a kidnapping that gets cancelled
        // leaves the NPC's happiness as it was.
        npc->changeHappiness(def.SpecificHappinessChange);
        break;
    }
    case QuestType::Siege: {
        // The named type is only tested for existence here. The target is chosen separately, from
        // the parent's goal or at random.
        if (!namedType(def.MonsterTypeName))
            return cancel();
        MonsterType* target = parentGoal ? parentGoal : randomLevelType(level);
        if (!target || !archetypeOf(target) || !archetypeOf(target)->CanBeSpawned)
            return cancel();
        setMonsterType(target);
        break;
    }
    case QuestType::MonsterScout:
    case QuestType::MonsterHunter: {
        MonsterType* target = randomLevelType(level);
        const MonsterArchetype* archetype = archetypeOf(target);
        if (!archetype || !archetype->CanBeSpawned || !archetype->CanMove ||
            (getType() == QuestType::MonsterScout && !archetype->CanBeScout))
            return cancel();
        setMonsterType(target);
        break;
    }
    case QuestType::Ambush: {
        Actor* leader = parentQuest ? parentQuest->getMainActor() : nullptr;
        // The ambush is laid on the level where the parent's main actor is now. The placement
        // precedes the draw below, which reads the quest's level.
        if (!leader || !placeOnLevel(leader->position.level))
            return cancel();
        MonsterType* target = randomLevelType(level);
        if (!archetypeOf(target) || !archetypeOf(target)->CanBeSpawned)
            return cancel();
        setMonsterType(target);
        break;
    }
    case QuestType::Shell:
        if (parent)
            setMonsterType(parent->monsterType);
        break;
    case QuestType::Debt: {
        Actor* actor = Actor::cast(subject);
        if (actor && parentQuest)
            actor = parentQuest->getMainActor();
        // Only someone in the red can be a debtor: money of -20 qualifies, while 0 cancels the
        // quest.
        if (!actor || actor->getNpcType() == NpcType::Avatar || !context->town.isAvailable(actor) ||
            actor->getStat(CharacterStat::Money) >= 0)
            return cancel();
        mainActor = actor;
        takeNpcName(actor);
        break;
    }
    // This case and those down to TownAttack leave the work to a setUp function that returns
    // nothing, so their failure shows only in the cancelled flag.
    case QuestType::War:
        setUpWar(*this, parent, subject, second);
        break;
    case QuestType::Truce:
        setUpTruce(*this, parent);
        break;
    case QuestType::MonsterQuest:
        setUpMonsterQuest(*this, parent);
        break;
    case QuestType::Plague:
        setUpPlague(*this, parent);
        break;
    case QuestType::Meeting:
        setUpMeeting(*this);
        break;
    case QuestType::Uprising:
    case QuestType::WarAgainstBarbarians:
        setUpUprising(*this, parent, subject);
        break;
    case QuestType::GhostRevenge:
    case QuestType::Revenge:
        setUpRevenge(*this, parent);
        break;
    case QuestType::TownAttack:
        setUpTownAttack(*this, parent);
        break;
    case QuestType::Thief: {
        bool robbable = false;
        // Only asks whether there is a vendor worth robbing. The search stops at the first one and
        // does not record which it was.
        for (int i = 0; i < context->town.slotCount() && !robbable; ++i)
            robbable = isRobbableVendor(i);
        if (!robbable)
            return cancel();
        break;
    }
    case QuestType::Evidence: {
        if (def.NeedVictim) {
            Actor* victim = Actor::cast(subject);
            if (!victim || !context->town.isAvailable(victim))
                return cancel();
            mainActor = victim;
            takeNpcName(victim);
        }
        Actor* witness = Actor::cast(second);
        if (!witness && parentQuest)
            witness = parentQuest->getMainActor();
        // The witness must not be the victim. Comparing with mainActor works because the victim,
        // if needed, was stored there just before.
        if (!witness || witness == mainActor.get() || !context->town.isAvailable(witness))
            return cancel();
        secondActor = witness;
        break;
    }
    default:
        break;
    }
    if (cancelled)
        return;

    if (def.SellItem) {
        // The item is created only to learn which entry it has. The entry is kept for the quest
        // and the item itself is deleted at once, so it never reaches the world from here.
        Item* reward = createRewardItem(nullptr, 0.0f);
        if (!reward)
            return cancel();
        secondEntry = reward->getEntry();
        delete reward;
    }
    if (def.GoalMonsterQuestion || def.QuestGiverQuestion)
        questionAsked = true;
}
