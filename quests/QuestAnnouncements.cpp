// The news of a quest: the town's remarks, the follow-ups it starts and the
// line every player reads, whose arguments depend on the quest's type.

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "foundation/LocSystem.h"
#include "game/PersistentPlayerList.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestSetUpRules.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"

namespace {

// The name stays empty when there is no faction system or factionOf returns a negative index, so
// the War news is still built, with a blank in that place.
String factionNameOf(const MonsterType* type)
{
    const FactionSystem* factions = FactionSystem::instance();
    const int index = quest_setup::factionOf(type);
    return factions && index >= 0 ? factions->getFactionDisplayName(index) : String();
}

// A null type gives empty text, so callers can hand the result straight to the format.
String typeName(const MonsterType* type)
{
    return type ? type->Name : String();
}

}  // namespace

// The NPC of the quest that led here, else its monster; empty without one.
static String parentText(QuestBase* parent)
{
    if (!parent)
        return String();
    String text;
    // mainActor belongs to Quest and not to QuestBase, hence the cast. A parent of another class,
    // or one whose actor is gone, leaves the text empty and the monster's name below takes over.
    if (const Quest* quest = dynamic_cast<const Quest*>(parent); quest && quest->mainActor.get())
        text = parent->getNpcNameText(0);
    if (text.empty())
        text = parent->getMonsterName(true, false, 0, false, 1);
    return text;
}

// The key picks the sentence, and the case for the quest's type supplies its arguments. They are
// positional: their number, order and %s or %d must match what the localized sentence of that type
// expects, so changing a case means changing the texts too.
String Quest::buildAnnouncement(QuestBase* parent)
{
    const String key = getAnnounceKey(parent);
    if (key.empty())
        return String();
    const String from = parentText(parent);
    // Borrows from's buffer, as lv does levelText's. Both strings must stay unchanged until the
    // return.
    const char* p = from.c_str();
    const String monster = getMonsterName(true, false, 0, false, 1);
    const String monsterPlus = getMonsterName(true, true, 0, false, 1);
    const String monsters = getMonsterName(true, false, 0, true, 2);
    const String levelText = getLevelText(false, false);
    const char* lv = levelText.c_str();
    const MonsterType* target = getGoalMonsterType(0);
    Entity* actor = mainActor.get();
    switch (getType()) {
    case QuestType::Boss:
        return LocSystem::buildKey(key, "%s %s %s", monster.c_str(), lv, p);
    case QuestType::UniqueMonsterSpotted: {
        const PersistentPlayerList* fallen = PersistentPlayerList::instance();
        // An index of -1 means that no fallen hero is tied to the monster; the fourth argument is
        // then blank, not left out.
        const String hero = fallen && fallenHeroIndex >= 0 ? fallen->getName(fallenHeroIndex) : String();
        return LocSystem::buildKey(key, "%s %s %s %s", monsterPlus.c_str(), lv, p, hero.c_str());
    }
    case QuestType::Assassin:
        return LocSystem::buildKey(key, "%s %s", monsterPlus.c_str(), p);
    case QuestType::MonsterQuestItem: {
        const MonsterArchetype* archetype = quest_setup::archetypeOf(target);
        return LocSystem::buildKey(key, "%s %s %s", typeName(target).c_str(),
                                   archetype ? archetype->QuestItemName.c_str() : "", getNpcNameText(0).c_str());
    }
    case QuestType::LevelQuestItem:
        return LocSystem::buildKey(key, "%s %s %s", getItemName(2).c_str(), lv, getNpcNameText(0).c_str());
    case QuestType::Traps:
        return LocSystem::buildKey(key, "%s %s", p, lv);
    case QuestType::Recruit: {
        // When the main actor is missing or is not an Actor, the line is built with a blank name,
        // level 0 and a blank class.
        Actor* recruit = Actor::cast(actor);
        const CharacterClass* kind = recruit ? recruit->getCharacterClass() : nullptr;
        return LocSystem::buildKey(key, "%s %d %s", recruit ? recruit->getName().c_str() : "",
                                   recruit ? recruit->getLevel() : 0, kind ? kind->getDisplayName().c_str() : "");
    }
    case QuestType::KillMonsterGroup:
        return LocSystem::buildKey(key, "%s %s", monsterPlus.c_str(), lv);
    case QuestType::RescueNpc:
    case QuestType::Renegade:
    case QuestType::RenegadeAttack:
        return LocSystem::buildKey(key, "%s", getNpcNameText(0).c_str());
    case QuestType::Delivery:
        return LocSystem::buildKey(key, "%s", getNpcNameText(1).c_str());
    case QuestType::Uprising:
        return LocSystem::buildKey(key, "%s %s %s", monsters.c_str(), lv, p);
    case QuestType::War:
        // The two sides come from goals 0 and 1, since War keeps a monster type per goal.
        return LocSystem::buildKey(key, "%s %s %s", factionNameOf(target).c_str(),
                                   factionNameOf(getGoalMonsterType(1)).c_str(), p);
    case QuestType::Escort: {
        const String second = getLevelText(false, true);
        return LocSystem::buildKey(key, "%s %s %s", getNpcNameText(0).c_str(), lv, second.c_str());
    }
    case QuestType::TreasureMap:
        return LocSystem::buildKey(key, "%s %s", lv, getNpcNameText(0).c_str());
    case QuestType::PoisonedSupply: {
        // Here textIndex chooses the name of the spoiled supply from TextList. An index of -1, the
        // value after clear(), or one past the end gives a blank name.
        const String item = definition && textIndex >= 0 && textIndex < definition->TextList.count()
                                ? definition->TextList[size_t(textIndex)]
                                : String();
        return LocSystem::buildKey(key, "%s %s", item.c_str(), p);
    }
    case QuestType::DeadlyPoison:
    case QuestType::Petrify:
    case QuestType::Illness:
        return LocSystem::buildKey(key, "%s %s", getNpcNameText(0).c_str(), p);
    case QuestType::Plague:
        // The order is turned round compared with the illnesses above: the parent's text comes
        // first, then the NPC.
        return LocSystem::buildKey(key, "%s %s", p, getNpcNameText(0).c_str());
    case QuestType::TownAttack:
        return LocSystem::buildKey(key, "%s %s", monster.c_str(), p);
    case QuestType::Kidnapping:
        return LocSystem::buildKey(key, "%s %s %s", monsterPlus.c_str(), ServerMessages::displayName(actor).c_str(), p);
    case QuestType::Siege:
        // The number in the news is the first goal's target, or 0 while the quest has no goals.
        return LocSystem::buildKey(key, "%d", goals.empty() ? 0 : goals[0].targetCount);
    case QuestType::WanderingVendor:
    case QuestType::SpawnSomething:
    case QuestType::Debt:
    case QuestType::Evidence:
        return LocSystem::buildKey(key, "%s", ServerMessages::displayName(actor).c_str());
    case QuestType::MonsterScout:
        return LocSystem::buildKey(key, "%s %s", typeName(target).c_str(), p);
    case QuestType::MonsterHunter:
        return LocSystem::buildKey(key, "%s %s %s", typeName(target).c_str(), lv, p);
    case QuestType::WarAgainstBarbarians:
        return LocSystem::buildKey(key, "%s %s", monsters.c_str(), p);
    case QuestType::Meeting:
        return LocSystem::buildKey(key, "%s %s %s", monster.c_str(), getMonsterName(true, false, 1, false, 1).c_str(),
                                   lv);
    default:
        // Types without a case of their own pass just the parent's text, which is empty for a
        // quest that nothing led to.
        return LocSystem::buildKey(key, "%s", p);
    }
}

// The dialog and the follow-up quests come before the tests for news, so a hidden or unannounced
// quest still triggers them. The spoken line, the sound and the plague's extra line depend on
// those tests.
void Quest::announce(QuestBase* parent, bool force)
{
    if (!definition)
        return;
    const QuestDefinition& def = *definition;
    queueNpcDialog(def.OnStartDialog);
    startFollowUpQuests(def.OnStartQuestName, def.OnStartQuestChance, def.OnStartQuestOnlyOne);
    // force overrides a definition that asks for no news, but it does not override hidden.
    if ((!def.Announce && !force) || hidden)
        return;
    const String message = buildAnnouncement(parent);
    // Without a line there is no sound and no plague text either.
    if (message.empty())
        return;
    ServerContext* server = ServerContext::running();
    server->messages.broadcastMessage(message, 3, true);
    // Empty slots are skipped. Every player found gets a separate call with their own entity and
    // position, so the sound does not depend on where the quest takes place.
    if (!def.AnnounceSound.empty())
        for (int slot = 0; slot < server->players.slotCount(); ++slot)
            if (Entity* player = server->players.get(slot))
                server->messages.playSound(def.AnnounceSound, player->entityNumber, player->position, 0.0f, 100,
                                           player);
    // The second broadcast names the first victim, so the victims must be listed before announce
    // runs. With an empty list, or a first victim that no longer exists, this line is left out.
    if (getType() == QuestType::Plague && !def.EventText.empty())
        if (Entity* first = victims.empty() ? nullptr : victims[0].victim.get())
            server->messages.broadcastMessage(
                LocSystem::buildKey(def.EventText, "%s", ServerMessages::displayName(first).c_str()), 3, true);
}
