// What the town's people say to a player: an introduction the first time,
// then now and then gossip about their relationships or a queued remark on
// recent events, else the weighted lines of their chats. Also the queue of
// remarks the world fills when something happens, and the town's votes to
// banish one of its own.

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

// Keys written with their "$$" marks in a definition are used bare.
String bareKey(const String& key)
{
    // The length test keeps the two marks from overlapping: "$$$" starts and ends with them but is
    // left alone. "$$Rain$$" has 8 characters, so 4 are taken from position 2, giving "Rain"; a
    // bare key comes back unchanged.
    String bare = key;
    if (bare.length() >= 4 && bare.compare(0, 2, "$$") == 0 && bare.compare(bare.length() - 2, 2, "$$") == 0)
        bare = bare.substr(2, bare.size() - 4);
    return bare;
}

// The line with the listener's, the speaker's and the town's names.
String withNames(const String& key, const String& listener, const String& speaker, const String& town)
{
    return LocSystem::buildKey(bareKey(key), "%s %s %s", listener.c_str(), speaker.c_str(), town.c_str());
}

}  // namespace

// ---------------------------------------------------------------- one line

void Game::buildNpcChat(Actor* npc, Entity* listener, bool ordinary, const String& key, uint32_t hash,
                        String& text, NpcChat** chosen)
{
    // Cleared before the checks, so a call that finds nothing leaves an empty line and a null
    // chat; queueNpcEventChats tests for both. The sources are tried in order: gossip, a queued
    // remark, the introduction, then the weighted chats. With ordinary false the first three are
    // skipped.
    text.clear();
    if (chosen)
        *chosen = nullptr;
    if (!npc || !listener || !npc->getArchetype())
        return;
    GameRules* rules = GameRules::instance();
    const int level = listener->getStat(CharacterStat::Level);
    const int reputation = listener->getStat(CharacterStat::ReputationLevel);
    const NpcType type = npc->getNpcType();
    const String npcName = getEntityDisplayName(npc);
    const String listenerName = getEntityDisplayName(listener);
    const String townName = getWorld() ? getWorld()->getLevelName(townLevel) : String();
    Player* player = Player::cast(listener);
    // A listener that is not a player counts as not having heard it, so an ordinary request for
    // one ends at the introduction each time.
    const bool heard = player && player->hasHeardNpcIntroduction(npc);

    if (heard && ordinary) {
        // A lost draw, an empty list, a relationship whose other side is gone or a lukewarm
        // opinion all fall through to the next source.
        if (relationshipChatChance > 0.0f && relationshipChatChance > Random::getFloat(1.0f, 0) &&
            !npc->npcRelationships.empty() && rules) {
            const NpcRelationship* record =
                npc->npcRelationships[size_t(Random::getInt(npc->npcRelationships.count(), 0))];
            if (const Actor* other = record->other.get()) {
                const char* relation = nullptr;
                // Marriage outranks opinion, and the higher limit is tested before the lower one.
                // If good friends start at 80 and friends at 60, a reputation of 85 says good
                // friends and 70 says friends. A value between the friends and dislike limits
                // gives no relation.
                if (FactionSystem::isSpouse(record->kind))
                    relation = "NpcRelationshipMarried";
                else if (record->reputation >= rules->MinReputationForGoodFriends)
                    relation = "NpcRelationshipGoodFriends";
                else if (record->reputation >= rules->MinReputationForFriends)
                    relation = "NpcRelationshipFriends";
                else if (record->reputation < rules->MaxReputationForHate)
                    relation = "NpcRelationshipHate";
                else if (record->reputation < rules->MaxReputationForDislike)
                    relation = "NpcRelationshipDislike";
                if (relation) {
                    text = LocSystem::buildKey(relation, "%s", getEntityDisplayName(other).c_str());
                    return;
                }
            }
        }
        if (dynamicChatChance > 0.0f && dynamicChatChance > Random::getFloat(1.0f, 0) &&
            hasDynamicChat(listener, type, npcName)) {
            takeDynamicChat(listener, type, true, npcName, text);
            return;
        }
    }
    if (!heard && ordinary) {
        const MonsterType* monsterType = npc->getMonsterType();
        String intro = monsterType ? monsterType->IntroText : String();
        if (intro.empty())
            intro = npc->getArchetype()->IntroText;
        if (!intro.empty())
            text = withNames(intro, listenerName, npcName, townName);
        // Marked even when both texts are empty, so the next ordinary request moves on to the
        // other sources instead of ending here again.
        if (player)
            player->setNpcIntroductionHeard(npc);
        return;
    }
    NpcChat* chat = NpcChat::chooseChat(npc->getNpcChats(), ordinary, key, hash, level, reputation);
    if (!chat)
        return;
    String line;
    chat->getRandomLine(line);
    text = chat->isDynamic() ? line : withNames(line, listenerName, npcName, townName);
    if (chosen)
        *chosen = chat;
}

void Game::sendNpcChat(Entity* player, Actor* npc)
{
    Player* listener = Player::cast(player);
    if (!listener || !npc)
        return;
    String line;
    // Redraws while the line equals the last one, ignoring case. The tenth is sent even if it
    // repeats, so an NPC with a single line still answers. Each draw can have effects: it may use
    // up a queued remark or mark the introduction as heard.
    for (int attempt = 0; attempt < 10; ++attempt) {
        buildNpcChat(npc, listener, true, String(), 0, line, nullptr);
        if (line.compareNoCase(listener->getLastNpcChat()) != 0)
            break;
    }
    listener->setLastNpcChat(line);
    sendToPlayer(listener, formatString("npcChat \"%s\"", quoteText(line).c_str()));
}

// ---------------------------------------------------------------- event remarks

void Game::addDynamicChat(NpcType type, const String& text, float seconds, Entity* subject)
{
    // Inactive entries are used again, so the list grows here only when all of them are active.
    // The pointer is taken after push_back because growing can move the entries.
    DynamicNpcChat* slot = nullptr;
    for (DynamicNpcChat& chat : dynamicChats)
        if (!chat.isActive()) {
            slot = &chat;
            break;
        }
    if (!slot) {
        dynamicChats.push_back(DynamicNpcChat());
        slot = &dynamicChats.back();
    }
    slot->npcType = type;
    slot->text = text;
    slot->timeLeft = seconds;
    slot->setListener(subject);
}

bool Game::hasDynamicChat(Entity* listener, NpcType type, const String& speakerName) const
{
    for (const DynamicNpcChat& chat : dynamicChats)
        if (chat.isActive() && chat.canBeSaidBy(listener, type, speakerName))
            return true;
    return false;
}

bool Game::takeDynamicChat(Entity* listener, NpcType type, bool consume, const String& speakerName, String& text)
{
    DynamicNpcChat* best = nullptr;
    // The remark with the most time left wins, and on a tie the earlier entry stays. With 30 and
    // 12 seconds left, the one with 30 is said.
    for (DynamicNpcChat& chat : dynamicChats)
        if (chat.isActive() && chat.canBeSaidBy(listener, type, speakerName) &&
            (!best || chat.timeLeft > best->timeLeft))
            best = &chat;
    if (!best)
        return false;
    text = best->text;
    if (consume)
        best->timeLeft = 0.0f;
    return true;
}

void Game::updateDynamicChats(float dt)
{
    for (DynamicNpcChat& chat : dynamicChats)
        if (chat.isActive())
            chat.reduceTime(dt);
}

void Game::queueNpcEventChats(bool ordinary, const String& key, const String& argument, NpcType filter,
                              Entity* subject)
{
    // Events without a subject of their own are told to the player in slot 0; with nobody there no
    // remark is queued.
    if (!subject)
        subject = getPlayer(0);
    if (!subject)
        return;
    const uint32_t hash = nameHash(key);
    for (int slot = 0; slot < townNpcs.count(); ++slot) {
        Actor* npc = getTownNpc(slot);
        if (!npc || (filter != NpcType::None && npc->getNpcType() != filter))
            continue;
        String line;
        NpcChat* chat = nullptr;
        buildNpcChat(npc, subject, ordinary, key, hash, line, &chat);
        // A chance of 0 or less is refused before the draw. At 0.25 a draw of 0.1 queues the
        // remark, while a draw of 0.25 or more does not.
        if (line.empty() || !chat || chat->getDynamicChance() <= 0.0f ||
            chat->getDynamicChance() <= Random::getFloat(1.0f, 0))
            continue;
        // The remark's key and names, then the event's own argument, as one key.
        const String extra = argument.empty() ? String() : LocSystem::buildArgument("%s", argument.c_str());
        // The line may already carry marks, so they are taken off first and set once around the
        // whole, with the argument inside them.
        addDynamicChat(npc->getNpcType(), "$$" + bareKey(line) + extra + "$$", chat->getDynamicTimeLimit(), subject);
    }
}

void Game::specialLevelChats(int level)
{
    const World* layout = World::instance();
    if (!layout)
        return;
    const int blocks = Level::getBlocksPerRow() * Level::getBlocksPerColumn();
    for (int block = 0; block < blocks; ++block)
        if (layout->isSpecialRoomBlock(level, block)) {
            // One special block is enough: returning after it keeps a level with several from
            // queueing remarks for each.
            const String name = getWorld() ? getWorld()->getLevelName(level) : String();
            queueNpcEventChats(false, "SpecialLevel", name, NpcType::None, nullptr);
            return;
        }
}

// ---------------------------------------------------------------- banishment

void Game::banishNpc(Actor* npc, bool vote)
{
    if (!npc)
        return;
    if (!vote) {
        considerBanishment(npc, false);
        return;
    }
    GameRules* rules = GameRules::instance();
    FactionSystem* factions = FactionSystem::instance();
    if (!rules || !factions)
        return;
    int against = 0, inFavour = 0;
    const float threshold = getBanishReputationLevel();
    for (int slot = 0; slot < townNpcs.count(); ++slot) {
        Actor* voter = getTownNpc(slot);
        if (!voter)
            continue;
        // An opinion exactly at the threshold counts in favour.
        if (threshold > factions->getNpcReputation(voter, npc))
            ++against;
        else
            ++inFavour;
    }
    // With no voters the share below would divide by zero.
    if (against + inFavour == 0)
        return;
    // Despite its name the limit is compared with a fraction. 6 against and 4 in favour give 0.6,
    // which is enough for a limit of 0.5 but not for 0.7; a share equal to the limit is enough.
    if (rules->BanishVotePercent > float(against) / float(against + inFavour))
        return;
    const String townName = getWorld() ? getWorld()->getLevelName(townLevel) : String();
    broadcastMessage(
        LocSystem::buildKey("NpcBanished", "%s %s", getEntityDisplayName(npc).c_str(), townName.c_str()), 3, true);
    npc->changeHappiness(rules->BanishHappinessChange);
    // Tested after the change above, so the new happiness decides. The NPC stays when it is
    // unhappy enough and the quest can be made; if either fails, it leaves.
    if (float(npc->getHappiness()) < rules->RenegadeHappiness && questBoard.createQuestAboutNamed("QuestRenegade", npc))
        return;
    npcLeavesTown(npc, true);
}

// ---------------------------------------------------------------- what the tick and the entities ask

void TownChatsStandIn::updateDynamicChats(float dt) { Game::instance()->updateDynamicChats(dt); }

void TownChatsStandIn::rainChats(float dt)
{
    (void)dt;
    Game* game = Game::instance();
    const int fronts = game->weather.getFrontCount();
    // A change in the number of fronts triggers the check, so steady rain does not queue remarks
    // on each tick.
    if (fronts == lastFrontCount)
        return;
    lastFrontCount = fronts;
    Entity* first = game->getPlayer(0);
    float intensity = 0.0f;
    Vector2 wind;
    game->weather.getWeatherAt(first ? first->position : Position(0, Vector2()), intensity, wind);
    if (intensity > 0.2f)
        game->queueNpcEventChats(false, "Rain", String(), NpcType::None, nullptr);
}

void TownChatsStandIn::queueEventChats(const String& eventName, const String& argument)
{
    Game::instance()->queueNpcEventChats(false, eventName, argument, NpcType::None, nullptr);
}

void TownChatsStandIn::banishNpc(Entity* npc, bool vote) { Game::instance()->banishNpc(Actor::cast(npc), vote); }
