// The small world mechanics some quest types run: a thief robbing vendors,
// siege engines firing on the town, a group of rare monsters that grows or
// splits, townsfolk gathering a quest's goal or paying a debt, wars ended by
// uprisings, recruits turning renegade, robbers, and gates a quest blocks.
// When each runs is decided by the timed events, the kills and the update.

#include <algorithm>
#include <cmath>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Projectile.h"
#include "entities/Vendor.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "items/Item.h"
#include "items/Money.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestSetUpRules.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Enemies that are alive.
constexpr uint32_t livingEnemies = EntitySearchFlags::SearchEnemies | EntitySearchFlags::SkipDead;
// How far a robber reaches for a purse.
constexpr float robberReach = 100.0f;
// How many candidates a growing group looks at.
constexpr int groupCandidateTries = 5;

// Needs a running server context. The text is either a key built by LocSystem::buildKey or a
// literal between $$ marks.
void news(const String& text)
{
    ServerContext::running()->messages.broadcastMessage(text, 3, true);
}

// With no LocSystem the ending is empty, so a caller can still build its message.
String plural(int n)
{
    const LocSystem* loc = LocSystem::instance();
    return loc ? loc->getPluralEnding(n) : String();
}

String nameOf(const Entity* entity)
{
    return ServerContext::running()->messages.displayName(entity);
}

// The goal's monster as it stands in the world; null when none.
Entity* memberOf(const QuestGoal& goal)
{
    // The lookup goes by the type's entry alone, so two goals with the same monster type cannot be
    // told apart here. The result may also be a dead monster: splitGroup checks for that itself.
    return goal.monsterType && goal.monsterType->getEntry()
               ? ServerContext::running()->entities.findOfEntry(goal.monsterType->getEntry())
               : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- thief

void Quest::stealItems()
{
    Actor* thief = getMainActor();
    Vendor* vendor = Vendor::cast(ServerContext::running()->town.npc(subjectIndex));
    if (!thief || !vendor || !definition)
        return;
    // The definition's two bounds give the number of items to ask for. The count that comes back
    // from the vendor, not this one, drives the news, the progress and the happiness change.
    const int wanted = Random::getIntRange(definition->MinItemsStolen, definition->MaxItemsStolen, 0);
    int value = 0;
    const int taken = vendor->takeRandomStock(wanted, value);
    // A haul without worth is treated like no haul: no news, no progress and no change to the
    // vendor's mood.
    if (taken <= 0 || value <= 0)
        return;
    news(LocSystem::buildKey("QuestThiefItemsStolen", "%d %s %s %s", taken, plural(taken).c_str(),
                             formatMoney(value, true).c_str(), nameOf(vendor).c_str()));
    // Progress counts items, not thefts: one visit that takes 3 items adds 3.
    success += taken;
    // The change grows with the haul: 3 items at a SpecificHappinessChange of -2 give the vendor
    // -6.
    vendor->changeHappiness(float(taken) * definition->SpecificHappinessChange);
}

void Quest::thiefDisappears()
{
    Actor* thief = getMainActor();
    if (!thief || !definition)
        return;
    // The effect has to be spawned before the move below, because it takes its place from the
    // thief's position.
    if (!definition->EffectModelName.empty())
        ServerContext::running()->spawnTemporaryEntity(definition->EffectModelName, thief->position, 5.0f);
    // The thief is moved to level -1 rather than removed, so the quest keeps a valid main actor.
    thief->setPosition(Position(-1, Vector2(0.0f, 0.0f)));
    news("$$QuestThiefDisappeared$$");
    actorsAway = true;
}

// ---------------------------------------------------------------- siege

void Quest::fireSiegeProjectiles()
{
    const World* world = World::instance();
    if (!world || !definition)
        return;
    // The list can hold empty slots, since removeSpawnedEntity clears a slot instead of erasing
    // it. The cast result is therefore tested before use.
    for (const SafePtr<Entity>& slot : spawnedEntities) {
        Actor* engine = Actor::cast(slot.get());
        if (!engine)
            continue;
        // Rolled inside the loop, so the engines spread their shots over level 0 instead of all
        // hitting one spot.
        const Position target = world->getRandomOpenPosition(0);
        // A new list for each engine keeps one engine's damage and scaling out of the next one's
        // shot. The damage is asked for without a victim, because the shot is aimed at a place.
        DamageList damage;
        engine->getDamage(nullptr, nullptr, damage);
        damage.scale(definition->DamageMult);
        // The shot flies at the speed its own definition gives: a projectile
        // takes no speed from whoever launches it.
        Projectile::spawn("ProjSiege", damage, false, false, engine, nullptr, target, nullptr, 1, 0.0f, DamageList(),
                          nullptr, 0.0f, false);
    }
}

// ---------------------------------------------------------------- group events

void Quest::addGroupMember()
{
    // Killed members keep their goal, so they still count towards the limit: with a MaxCount of 4,
    // a group of four that has lost two does not grow.
    if (!definition || goals.count() >= definition->MaxCount)
        return;
    ServerContext* context = ServerContext::running();
    World* world = World::instance();
    if (!world)
        return;
    // A LegendChance of zero skips the roll and gives a unique monster. A chance of 0.1 makes
    // about one newcomer in ten a legend.
    const int rarity = definition->LegendChance > 0.0f && Random::getFloat(1.0f, 0) < definition->LegendChance
                           ? int(MonsterRarity::Legend)
                           : int(MonsterRarity::Unique);
    Array<MonsterType*> candidates;
    context->questBoard.collectMonsterTypes(rarity, getMinLevel(), getMaxLevel(), candidates);
    if (candidates.empty())
        return;
    // Picks up to five different candidates in random order: from 3 candidates all 3 are looked
    // at, from 40 only 5. As the order is random, taking the first that fits below is still a
    // random choice.
    Array<int> order;
    Random::pickDistinct(candidates.count(), std::min(groupCandidateTries, candidates.count()), order, 0);
    const float dislike = quest_setup::maxDislike();
    MonsterType* chosen = nullptr;
    for (int index : order) {
        MonsterType* candidate = candidates[size_t(index)];
        // One member the candidate dislikes is enough to rule it out. Killed members are asked
        // about too, since their goals are still in the list.
        bool getsOn = true;
        for (const QuestGoal& goal : goals)
            if (goal.monsterType && quest_setup::typeReputation(candidate, goal.monsterType) < dislike)
                getsOn = false;
        if (getsOn) {
            chosen = candidate;
            break;
        }
    }
    // When none of the tried candidates gets on with the group, nothing is spawned and the group
    // keeps its size.
    if (!chosen)
        return;
    // Beside an unkilled member when one stands in the world, else anywhere on the level.
    Position place = world->getRandomOpenPosition(levelId);
    for (const QuestGoal& goal : goals) {
        // A goal count other than zero marks a killed member, which is no place to put a newcomer.
        if (goal.count != 0)
            continue;
        if (Entity* member = memberOf(goal)) {
            place = member->position;
            break;
        }
    }
    int levelIndex = -1;
    int block = -1;
    // Turns the chosen position into the level and block the spawn call needs. Both start at -1
    // and are filled in here.
    World::getBlockIndex(place, levelIndex, block);
    Actor* added = context->questHost.spawnMonsterInBlock(chosen, levelIndex, block, level, MonsterRarity::Normal,
                                                          MonsterRarity::Boss);
    // The goal is added only after a successful spawn, so a failed one cannot leave the quest
    // asking for a monster that never appeared.
    if (!added)
        return;
    added->setQuestMonster(true);
    QuestGoal goal;
    goal.targetCount = 1;
    goal.monsterType = chosen;
    goal.rarity = rarity;
    // Must come before the refresh and the news: the news names the newcomer by the last index,
    // goals.count() - 1.
    goals.push_back(goal);
    context->questBoard.refreshPlayerQuests(id);
    news(LocSystem::buildKey("QuestEventGroupAddedTo", "%s %s", getMonsterName(true, false, 0, false, 1).c_str(),
                             getMonsterName(true, false, goals.count() - 1, false, 1).c_str()));
}

// Breaks the group into separate quests, one for each living member found in the world. False
// means fewer than two members were unkilled and nothing changed. True means this quest has been
// failed and ended, so the caller must not go on using it.
bool Quest::splitGroup()
{
    int unkilled = 0;
    for (const QuestGoal& goal : goals)
        if (goal.count == 0)
            ++unkilled;
    if (unkilled < 2)
        return false;
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    for (const QuestGoal& goal : goals) {
        if (goal.count != 0)
            continue;
        Actor* member = Actor::cast(memberOf(goal));
        // An unkilled goal does not prove that its monster is in the world, so members that are
        // missing or dead get no quest of their own.
        if (!member || !member->isAlive())
            continue;
        context->questBoard.createQuestAboutOfType(QuestType::UniqueMonsterSpotted, member, nullptr);
        // Scatters the members over the level they already stand on. Clearing leader and followers
        // afterwards stops them from acting as one group again.
        if (world)
            member->warpTo(world->getRandomOpenPosition(member->position.level));
        member->setLeader(nullptr);
        member->clearFollowers();
    }
    // Sent before the quest ends, because the name is read from this quest's goals.
    news(LocSystem::buildKey("QuestEventGroupSplit", "%s", getMonsterName(true, false, 0, false, 1).c_str()));
    fail(true, false);
    // The main actor may be a member that now has a quest of its own, so this quest lets go of it
    // before endQuest runs.
    mainActor = nullptr;
    context->questBoard.endQuest(id);
    return true;
}

// ---------------------------------------------------------------- gathering

Quest* Quest::pickGatherableQuest(float minSeconds)
{
    ServerContext* context = ServerContext::running();
    if (!context)
        return nullptr;
    // Collects the quests an NPC could take up, then draws one of them with equal chance. Empty
    // slots, finished or failed quests and those whose wait is not over are left out.
    Array<Quest*> open;
    for (int i = 0; i < context->questBoard.getQuestSlotCount(); ++i) {
        Quest* quest = context->questBoard.getQuest(i);
        if (!quest || !quest->definition || quest->isComplete() || quest->failed ||
            !quest->isWaitOver(minSeconds, context->clock.time))
            continue;
        // A quest that is handed in to an NPC is skipped once that NPC is dead. A quest without a
        // return NPC has no such condition.
        if (quest->definition->ReturnNpcType != NpcType::None && !quest->isReturnNpcAlive())
            continue;
        open.push_back(quest);
    }
    return open.empty() ? nullptr : open[size_t(Random::getInt(open.count(), 0))];
}

void Quest::tryGather(Actor* npc, float successWeight, float failureWeight, float nothingWeight)
{
    if (!npc || !definition || npc->getNpcType() != NpcType::Normal)
        return;
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    // A debt is tried first and without a roll. If the NPC cannot afford it, control falls through
    // to the weighted roll below like any other quest.
    if (getType() == QuestType::Debt)
        if (Actor* debtor = getMainActor()) {
            // Debt is negative money: a balance of -120 is a debt of 120, and a positive balance
            // is a debt of 0.
            const int debt = std::max(0, -debtor->getStat(CharacterStat::Money));
            const int price = def.SolveConditionFood ? context->town.foodPrice(debtor->getLevel()) : 0;
            // With both a debt and a food price the smaller one is paid: 120 owed and food at 30
            // makes 30. With only one of them above zero that one is paid: 120 owed and no price
            // makes 120, no debt and food at 30 makes 30.
            int amount = std::min(debt, price);
            if (debt > 0 && price <= 0)
                amount = debt;
            else if (price > 0 && debt <= 0)
                amount = price;
            // The comparison is strict, so the NPC must keep something: paying 30 takes at least
            // 31. The same amount leaves one purse and enters the other.
            if (npc->getStat(CharacterStat::Money) > amount) {
                npc->changeMoney(-amount);
                debtor->changeMoney(amount);
                gatherSucceeded(npc);
                return;
            }
        }
    // The thresholds are running sums. With weights of 1 and chances of 2, 1 and 7 they are 2, 3
    // and 10: a roll of 1.5 succeeds, 2.5 fails and 6 does nothing. The chances need not add up to
    // 1.
    const float s = successWeight * def.NpcGatherSuccessChance;
    const float f = s + failureWeight * def.NpcGatherFailureChance;
    const float total = f + nothingWeight * def.NpcGatherNothingChance;
    // Without any weight there is nothing to roll for, and the quest stays as it is.
    if (total <= 0.0f)
        return;
    const float r = Random::getFloat(total, 0);
    if (r < s)
        gatherSucceeded(npc);
    else if (r < f)
        gatherFailed(npc);
}

// The text a gathering NPC's news names the goal by: the item, or the monster and what it carries.
static String gatherNews(Quest& quest, const char* levelItemKey, const char* monsterItemKey, const String& npcName)
{
    if (quest.getType() == QuestType::LevelQuestItem)
        return LocSystem::buildKey(levelItemKey, "%s %s", npcName.c_str(), quest.getItemName(2).c_str());
    if (quest.getType() == QuestType::MonsterQuestItem) {
        const MonsterType* target = quest.getGoalMonsterType(0);
        const MonsterArchetype* archetype = quest_setup::archetypeOf(target);
        return LocSystem::buildKey(monsterItemKey, "%s %s %s", npcName.c_str(), target ? target->Name.c_str() : "",
                                   archetype ? archetype->QuestItemName.c_str() : "");
    }
    // Other quest types have no text here. Both callers take an empty string to mean no news, and
    // gatherSucceeded may fill in one from the definition.
    return String();
}

// Ends the quest as solved by an NPC and rewards that NPC. Returns false, with nothing changed,
// when the NPC is the quest's own main or second actor, so nobody solves the quest they are part
// of.
bool Quest::gatherSucceeded(Actor* npc)
{
    if (!npc || !definition || npc == mainActor.get() || npc == secondActor.get())
        return false;
    const QuestDefinition& def = *definition;
    const GameRules* rules = GameRules::instance();
    String text = gatherNews(*this, "QuestEventGatherSuccessLevelItem", "QuestEventGatherSuccessMonsterItem",
                             nameOf(npc));
    // The two item quest types keep the text from gatherNews. Any other type uses SolvedByNpcText,
    // and is solved silently when that is empty.
    if (getType() != QuestType::LevelQuestItem && getType() != QuestType::MonsterQuestItem &&
        !def.SolvedByNpcText.empty())
        text = LocSystem::buildKey(def.SolvedByNpcText, "%s %s", nameOf(mainActor.get()).c_str(), nameOf(npc).c_str());
    if (!text.empty())
        news(text);
    npc->changeHappiness(float(def.ReputationChangeSuccess) * rules->ReputationToHappinessMult);
    npc->changeMoney(moneyReward);
    // Only an optional quest with a living link to its main actor also changes how that actor and
    // the helper stand to each other.
    if (Actor* main = getMainActor(); main && def.Optional)
        if (FactionSystem* factions = FactionSystem::instance())
            factions->changeNpcReputation(main, npc,
                                          float(def.ReputationChangeSuccess) * rules->ReputationToNpcReputationMult);
    // Comes last because the reward and the main actor are read from the quest above.
    endWithReason(false, true, QuestFailReason::NpcSolved);
    return true;
}

void Quest::gatherFailed(Actor* npc)
{
    // The same refusal as in gatherSucceeded: the quest's own actors cannot die by gathering for
    // it.
    if (!npc || !definition || npc == mainActor.get() || npc == secondActor.get())
        return;
    ServerContext* context = ServerContext::running();
    const String text = gatherNews(*this, "QuestEventGatherFailureLevelItem", "QuestEventGatherFailureMonsterItem",
                                   nameOf(npc));
    if (!text.empty())
        news(text);
    // The NPC dies out there: its body lies on the quest's level.
    if (const World* world = World::instance())
        Chest::createDeadBody(npc, world->getRandomOpenPosition(levelId), true);
    // Each quest on the board hears of the death, this one included, while the NPC pointer is
    // still valid. After this loop only the context and the NPC are used, not the quest's own
    // fields.
    for (int slot = 0; slot < context->questBoard.getQuestSlotCount(); ++slot)
        if (Quest* quest = context->questBoard.getQuest(slot))
            quest->onTownNpcDied(npc, QuestFailReason::NpcDied);
    // Through the queue: the NPC's own behaviour is still running this think.
    context->removeEntity(npc, false);
}

// ---------------------------------------------------------------- uprisings and renegades

void Quest::resolveUprising()
{
    MonsterType* a = getGoalMonsterType(0);
    if (!a)
        return;
    ServerContext* context = ServerContext::running();
    Quest* war = nullptr;
    MonsterType* b = nullptr;
    // Finds the first running war that has this quest's monster type on either side and takes the
    // type on the other side as the enemy. Without such a war nothing happens.
    for (int slot = 0; slot < context->questBoard.getQuestSlotCount() && !war; ++slot) {
        Quest* quest = context->questBoard.getQuest(slot);
        if (!quest || !quest->definition || quest->failed || quest->getType() != QuestType::War)
            continue;
        if (quest->getGoalMonsterType(0) == a)
            b = quest->getGoalMonsterType(1);
        else if (quest->getGoalMonsterType(1) == a)
            b = quest->getGoalMonsterType(0);
        else
            continue;
        war = quest;
    }
    if (!war || !b)
        return;
    Quest* uprising = nullptr;
    // The enemy may have an uprising of its own. It is recognised by its first goal being the
    // enemy's type.
    for (int slot = 0; slot < context->questBoard.getQuestSlotCount() && !uprising; ++slot) {
        Quest* quest = context->questBoard.getQuest(slot);
        if (quest && quest->definition && !quest->failed && quest->getType() == QuestType::Uprising &&
            quest->getGoalMonsterType(0) == b)
            uprising = quest;
    }
    const FactionSystem* factions = FactionSystem::instance();
    // Gives an empty name when there is no faction system or the type belongs to no faction, which
    // a negative index shows.
    auto factionName = [&](const MonsterType* foeType) {
        const int index = quest_setup::factionOf(foeType);
        return factions && index >= 0 ? factions->getFactionDisplayName(index) : String();
    };
    // An enemy uprising is put down first, and the war itself goes on. The news is built before
    // the quest ends because it reads the monster name from it.
    if (uprising) {
        news(LocSystem::buildKey("QuestEventUprisingDestroyed", "%s %s", factionName(a).c_str(),
                                 uprising->getMonsterName(true, false, 0, true, 2).c_str()));
        uprising->fail(true, false);
        context->questBoard.endQuest(uprising->id);
        return;
    }
    // If peace cannot be made, the war quest stays open and nothing is announced.
    if (!quest_setup::makePeaceBetween(a, b))
        return;
    news(LocSystem::buildKey("QuestEventWonWar", "%s %s", factionName(a).c_str(), factionName(b).c_str()));
    war->fail(false, false);
    context->questBoard.endQuest(war->id);
    // The old war is ended before the new uprising is created. This quest is passed along as its
    // source, so it must not be ended earlier in this method.
    context->questBoard.createQuestOfType(QuestType::Uprising, this, -1);
}

void Quest::recruitTurnsRenegade()
{
    ServerContext* context = ServerContext::running();
    Quest* recruitQuest = nullptr;
    for (int slot = 0; slot < context->questBoard.getQuestSlotCount() && !recruitQuest; ++slot)
        if (Quest* quest = context->questBoard.getQuest(slot); quest && quest->getType() == QuestType::Recruit)
            recruitQuest = quest;
    Actor* recruit = recruitQuest ? recruitQuest->getMainActor() : nullptr;
    // The quest creation stands last in the condition, so no renegade quest is made unless a
    // running recruit quest still has its recruit. If creation fails, the town NPC below is tried
    // instead.
    if (recruitQuest && !recruitQuest->failed && recruit &&
        context->questBoard.createQuestOfType(QuestType::Renegade, recruitQuest, -1)) {
        // The recruit's name is needed for the news, so this comes before removeQuestNpcs.
        news(LocSystem::buildKey("QuestEventRecruitRenegade", "%s %s", getNpcNameText(0).c_str(),
                                 recruit->getName().c_str()));
        recruitQuest->fail(false, false);
        recruitQuest->removeQuestNpcs(false);
        context->questBoard.endQuest(recruitQuest->id);
        return;
    }
    // The fallback turns a random available townsperson. Without one, or when the quest cannot be
    // created, nothing is announced.
    Actor* npc = context->town.randomAvailable(NpcType::Normal);
    if (npc && context->questBoard.createQuestAboutNamed("QuestRenegade", npc))
        news(LocSystem::buildKey("QuestEventRecruitRenegade", "%s %s", getNpcNameText(0).c_str(), nameOf(npc).c_str()));
}

// ---------------------------------------------------------------- robbers

void Quest::robNearbyTownspeople()
{
    ServerContext* context = ServerContext::running();
    for (const SafePtr<Entity>& slot : spawnedEntities) {
        Actor* robber = Actor::cast(slot.get());
        if (!robber)
            continue;
        Array<Entity*> near;
        context->spatial.findEntities(robber, robberReach, livingEnemies, robber->position, false, near);
        for (Entity* entity : near) {
            Actor* victim = Actor::cast(entity);
            // Only actors whose archetype is marked Npc are robbed. Other enemies within reach are
            // passed over.
            if (!victim || !victim->getArchetype() || !victim->getArchetype()->Npc)
                continue;
            // The whole purse is taken. An empty purse or a debt is skipped, as taking a negative
            // sum would pay the victim's debt from the robber's money.
            const int purse = victim->getStat(CharacterStat::Money);
            if (purse <= 0)
                continue;
            robber->changeMoney(purse);
            victim->changeMoney(-purse);
            // Each robber empties at most one purse per call. That victim then has nothing left,
            // so the next robber in the list moves on to someone else.
            break;
        }
    }
}

// ---------------------------------------------------------------- blocked gates

bool Quest::canPassGate(int fromLevel, int toLevel, String* message)
{
    // Only a running quest whose definition blocks gates can stop anyone. On this early return the
    // message is left untouched.
    if (!definition || isComplete() || failed || !definition->BlocksGate)
        return true;
    // The text is written before the levels are checked and emptied again at the end if the way is
    // free, so the caller gets a text only with a refusal.
    if (message) {
        if (getType() == QuestType::Uprising)
            *message = LocSystem::buildKey("GateIsBlockedUprising", "%s",
                                           getMonsterName(true, false, 0, false, 1).c_str());
        else if (getType() == QuestType::UniqueMonsterSpotted)
            *message = LocSystem::buildKey("GateIsBlockedUnique", "%s",
                                           getMonsterName(true, true, 0, false, 1).c_str());
        else
            *message = "$$GateIsBlocked$$";
    }
    const int q = levelId;
    // A trip that jumps over the quest's level is blocked as well, in both directions. With the
    // quest on level 3, going from 2 to 5 or 5 to 2 crosses it, 2 to 3 ends on it, and 2 to 1 is
    // free.
    const bool crosses = (fromLevel > q && toLevel < q) || (fromLevel < q && toLevel > q);
    if (fromLevel == q || toLevel == q || crosses)
        return false;
    if (message)
        *message = String();
    return true;
}

// ---------------------------------------------------------------- quest items and spawned entities

void Quest::placeQuestItems()
{
    const World* world = World::instance();
    SpawnSystem* spawner = SpawnSystem::instance();
    // While the level is not loaded the pending flag stays set, so a later call, such as the one
    // in onAccepted, can still place the items.
    if (!questItemsPending || !definition || !world || !spawner || !world->isLevelLoaded(levelId))
        return;
    if (getType() != QuestType::LevelQuestItem && getType() != QuestType::PoisonedSupply)
        return;
    const int target = goals.empty() ? 0 : goals[0].targetCount;
    int wanted = target;
    // Extras make the search easier without raising the goal: a target of 4 puts out between 5 and
    // 8 items, rounded up.
    if (definition->spawnExtras)
        wanted = int(std::ceil(float(target) * Random::getFloatRange(1.25f, 2.0f, 0)));
    int placed = 0;
    for (int i = 0; i < wanted; ++i) {
        Item* item = spawner->createItemAt(itemEntry, world->getRandomOpenPosition(levelId), nullptr, false);
        // Only items that really lie on the ground are registered and counted.
        if (Entity* ground = item ? item->ground.get() : nullptr) {
            addSpawnedEntity(ground);
            ++placed;
        }
    }
    // The target decides, not the number with extras: with 4 needed and 7 wanted, 4 placed items
    // are enough to clear the flag.
    if (placed >= target)
        questItemsPending = false;
}

int Quest::findSpawnedEntity(const Entity* entity) const
{
    // A null must be refused here, because cleared slots hold null and would otherwise match it.
    if (!entity)
        return -1;
    for (int i = 0; i < spawnedEntities.count(); ++i)
        if (spawnedEntities[size_t(i)].get() == entity)
            return i;
    return -1;
}

bool Quest::removeSpawnedEntity(const Entity* entity)
{
    const int index = findSpawnedEntity(entity);
    if (index < 0)
        return false;
    // The slot is emptied instead of erased, so the other entries keep their index. A second call
    // for the same entity finds nothing, which keeps numSpawnedAlive from dropping twice.
    spawnedEntities[size_t(index)] = nullptr;
    --numSpawnedAlive;
    return true;
}
