/*
 * Picks what a town NPC says to a listener and keeps a queue of timed remarks on events.
 * buildNpcChat tries its sources in order: an introduction not yet heard, then by chance gossip or
 * a queued remark, then a line of the NPC's own chats. Events run the same builder with ordinary
 * false over the town's roster and queue what comes out, and ordinary talk later draws from that
 * queue. updateDynamicChats has to be given the passing time so that remarks run down. The
 * banishment vote goes over the same roster and ends in a quest or a departure.
 */
#include "game/TownChats.h"

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/Weather.h"

namespace {

// Keys written with their "$$" marks in a definition are used bare.
String bareKey(const String& key)
{
    // "$$Rain$$" becomes "Rain". The length test keeps the two pairs of marks from overlapping:
    // "$$$" stays as it is, while "$$$$" gives an empty key.
    String bare = key;
    if (bare.length() >= 4 && bare.compare(0, 2, "$$") == 0 && bare.compare(bare.length() - 2, 2, "$$") == 0)
        bare = bare.substr(2, bare.size() - 4);
    return bare;
}

// The line with the listener's, the speaker's and the town's names.
String withNames(const String& key, const String& listener, const String& speaker, const String& town)
{
    // The order of the arguments is fixed for every such text: listener, speaker, town.
    return LocSystem::buildKey(bareKey(key), "%s %s %s", listener.c_str(), speaker.c_str(), town.c_str());
}

}  // namespace

String TownChats::townName() const
{
    return server.world().getLevelName(server.requests.getTownLevel());
}

// ---------------------------------------------------------------- one line

void TownChats::buildNpcChat(Actor* npc, Entity* listener, bool ordinary, const String& key, uint32_t hash,
                             String& text, NpcChat** chosen)
{
    // Both results are reset before the first return, so a caller can read an empty text or a null
    // chat as nothing to say.
    text.clear();
    if (chosen)
        *chosen = nullptr;
    if (!npc || !listener || !npc->getArchetype())
        return;
    GameRules* rules = GameRules::instance();
    const int level = listener->getStat(CharacterStat::Level);
    const int reputation = listener->getStat(CharacterStat::ReputationLevel);
    const NpcType type = npc->getNpcType();
    const String npcName = ServerMessages::displayName(npc);
    const String listenerName = ServerMessages::displayName(listener);
    const String town = townName();
    Player* player = Player::cast(listener);
    // Stays false for a listener that is not a player, so ordinary talk to one takes the
    // introduction branch each time.
    const bool heard = player && player->hasHeardNpcIntroduction(npc);

    if (heard && ordinary) {
        // A chance of 0 fails before a random number is drawn. When no gossip comes of this block,
        // control falls through to the queued remarks.
        if (relationshipChatChance > 0.0f && relationshipChatChance > Random::getFloat(1.0f, 0) &&
            !npc->npcRelationships.empty() && rules) {
            const NpcRelationship* record =
                npc->npcRelationships[size_t(Random::getInt(npc->npcRelationships.count(), 0))];
            if (const Actor* other = record->other.get()) {
                const char* relation = nullptr;
                // Marriage wins over any reputation. The friendly limits are tested from the top
                // down and the hostile ones from the bottom up, so the stronger word is found
                // first; a reputation between dislike and friendship leaves relation null and
                // yields no gossip.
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
                    text = LocSystem::buildKey(relation, "%s", ServerMessages::displayName(other).c_str());
                    return;
                }
            }
        }
        if (dynamicChatChance > 0.0f && dynamicChatChance > Random::getFloat(1.0f, 0) &&
            hasDynamicChat(listener, type, npcName)) {
            // Taking the remark uses it up, so one queued remark is told once by this path.
            takeDynamicChat(listener, type, true, npcName, text);
            return;
        }
    }
    if (!heard && ordinary) {
        const MonsterType* monsterType = npc->getMonsterType();
        // The monster type's own introduction goes before the archetype's.
        String intro = monsterType ? monsterType->IntroText : String();
        if (intro.empty())
            intro = npc->getArchetype()->IntroText;
        if (!intro.empty())
            text = withNames(intro, listenerName, npcName, town);
        // Marked as heard even when there was no introduction text, so that the next ordinary
        // request moves on to gossip and chats.
        if (player)
            player->setNpcIntroductionHeard(npc);
        return;
    }
    // Event requests (ordinary false) come straight here, past introduction and gossip; key and
    // hash tell chooseChat which event is meant.
    NpcChat* chat = NpcChat::chooseChat(npc->getNpcChats(), ordinary, key, hash, level, reputation);
    if (!chat)
        return;
    String line;
    chat->getRandomLine(line);
    // A dynamic chat's line is handed back as drawn, because queueNpcEventChats still has to strip
    // its marks and join the event's argument to it.
    text = chat->isDynamic() ? line : withNames(line, listenerName, npcName, town);
    if (chosen)
        *chosen = chat;
}

void TownChats::sendNpcChat(Entity* player, Actor* npc)
{
    Player* listener = Player::cast(player);
    if (!listener || !npc)
        return;
    String line;
    // Up to ten tries for a line other than the last one, ignoring case; if all ten repeat it, the
    // tenth is sent. Each try is a full build with its effects: it may mark the introduction heard
    // or use up a queued remark.
    for (int attempt = 0; attempt < 10; ++attempt) {
        buildNpcChat(npc, listener, true, String(), 0, line, nullptr);
        if (line.compareNoCase(listener->getLastNpcChat()) != 0)
            break;
    }
    listener->setLastNpcChat(line);
    server.messages.sendToPlayer(listener, formatString("npcChat \"%s\"", ServerMessages::quoteText(line).c_str()));
}

// ---------------------------------------------------------------- event remarks

void TownChats::addDynamicChat(NpcType type, const String& text, float seconds, Entity* subject)
{
    DynamicNpcChat* slot = nullptr;
    // An expired entry is reused before the array grows, so its size follows the largest number of
    // remarks active at once.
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

bool TownChats::hasDynamicChat(Entity* listener, NpcType type, const String& speakerName) const
{
    for (const DynamicNpcChat& chat : dynamicChats)
        if (chat.isActive() && chat.canBeSaidBy(listener, type, speakerName))
            return true;
    return false;
}

bool TownChats::takeDynamicChat(Entity* listener, NpcType type, bool consume, const String& speakerName, String& text)
{
    // Among the fitting remarks the one with the most time left wins, and a tie keeps the earlier
    // entry: with 30, 45 and 45 seconds left the second is taken.
    DynamicNpcChat* best = nullptr;
    for (DynamicNpcChat& chat : dynamicChats)
        if (chat.isActive() && chat.canBeSaidBy(listener, type, speakerName) &&
            (!best || chat.timeLeft > best->timeLeft))
            best = &chat;
    if (!best)
        return false;
    text = best->text;
    // The entry stays in the array with its time run out, for addDynamicChat to fill again.
    if (consume)
        best->timeLeft = 0.0f;
    return true;
}

void TownChats::updateDynamicChats(float dt)
{
    for (DynamicNpcChat& chat : dynamicChats)
        if (chat.isActive())
            chat.reduceTime(dt);
}

void TownChats::queueNpcEventChats(bool ordinary, const String& key, const String& argument, NpcType filter,
                                   Entity* subject)
{
    // Without a subject the remark is meant for the first player; with no player present nothing
    // is queued.
    if (!subject)
        subject = server.players.get(0);
    if (!subject)
        return;
    const uint32_t hash = nameHash(key);
    for (int slot = 0; slot < server.town.slotCount(); ++slot) {
        Actor* npc = server.town.npc(slot);
        if (!npc || (filter != NpcType::None && npc->getNpcType() != filter))
            continue;
        String line;
        NpcChat* chat = nullptr;
        buildNpcChat(npc, subject, ordinary, key, hash, line, &chat);
        // Each NPC rolls for itself, so several of one type can each queue a remark. A chance of
        // 0.3 passes when the draw is below 0.3. The chat is also null when the builder answered
        // with an introduction or gossip, which must not be queued.
        if (line.empty() || !chat || chat->getDynamicChance() <= 0.0f ||
            chat->getDynamicChance() <= Random::getFloat(1.0f, 0))
            continue;
        // The remark's key and names, then the event's own argument, as one key.
        const String extra = argument.empty() ? String() : LocSystem::buildArgument("%s", argument.c_str());
        // The old marks come off first so that the argument lands inside the new pair: "$$Storm$$"
        // without an argument comes out unchanged.
        addDynamicChat(npc->getNpcType(), "$$" + bareKey(line) + extra + "$$", chat->getDynamicTimeLimit(), subject);
    }
}

void TownChats::specialLevelChats(int level)
{
    const World* layout = World::instance();
    if (!layout)
        return;
    const int blocks = Level::getBlocksPerRow() * Level::getBlocksPerColumn();
    for (int block = 0; block < blocks; ++block)
        if (layout->isSpecialRoomBlock(level, block)) {
            const String name = server.world().getLevelName(level);
            queueNpcEventChats(false, "SpecialLevel", name, NpcType::None, nullptr);
            // One round of remarks per call, however many special blocks the level holds.
            return;
        }
}

// ---------------------------------------------------------------- banishment

void TownChats::banishNpc(Actor* npc, bool vote)
{
    if (!npc)
        return;
    if (!vote) {
        server.requests.considerBanishment(npc, false);
        return;
    }
    GameRules* rules = GameRules::instance();
    FactionSystem* factions = FactionSystem::instance();
    if (!rules || !factions)
        return;
    int against = 0, inFavour = 0;
    const float threshold = server.tuning.getBanishReputationLevel();
    for (int slot = 0; slot < server.town.slotCount(); ++slot) {
        Actor* voter = server.town.npc(slot);
        if (!voter)
            continue;
        // A voter whose opinion equals the threshold counts in favour.
        if (threshold > factions->getNpcReputation(voter, npc))
            ++against;
        else
            ++inFavour;
    }
    // Also keeps the division below from having a zero divisor.
    if (against + inFavour == 0)
        return;
    // The limit is compared with a fraction, not a number out of 100. With a limit of 0.5, six of
    // ten against gives 0.6 and the NPC is banished; five of ten is enough too, as only a smaller
    // share returns here.
    if (rules->BanishVotePercent > float(against) / float(against + inFavour))
        return;
    const String town = townName();
    server.messages.broadcastMessage(LocSystem::buildKey("NpcBanished", "%s %s",
                                                         ServerMessages::displayName(npc).c_str(), townName().c_str()),
                                     3, true);
    // The change comes before the test, so the banishment itself can push the NPC under the
    // renegade limit. If the quest is then created, the NPC does not leave by this path.
    npc->changeHappiness(rules->BanishHappinessChange);
    if (float(npc->getHappiness()) < rules->RenegadeHappiness &&
        server.questBoard.createQuestAboutNamed("QuestRenegade", npc))
        return;
    server.town.npcLeavesTown(npc, true);
}

// ---------------------------------------------------------------- rain and world events

void TownChats::rainChats(float dt)
{
    (void)dt;
    const int fronts = server.weather.getFrontCount();
    if (fronts == lastFrontCount)
        return;
    // Stored before the intensity is looked at, so a change under a light sky is spent and does
    // not start rain talk later.
    lastFrontCount = fronts;
    Entity* first = server.players.get(0);
    float intensity = 0.0f;
    Vector2 wind;
    server.weather.getWeatherAt(first ? first->position : Position(0, Vector2()), intensity, wind);
    if (intensity > 0.2f)
        queueNpcEventChats(false, "Rain", String(), NpcType::None, nullptr);
}

void TownChats::queueEventChats(const String& eventName, const String& argument)
{
    queueNpcEventChats(false, eventName, argument, NpcType::None, nullptr);
}
