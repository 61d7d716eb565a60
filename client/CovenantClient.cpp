// The covenant replica of every covenant in the game state, the recruit
// record of the player's covenant and the environment both reach the client
// through.

#include "client/CovenantClient.h"

#include <algorithm>

#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/ItemClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "render/GraphicsSystem.h"
#include "render/ShaderSystem.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"
#include "sound/SoundSystem.h"

namespace {

// A count from the server or a file: refused when negative, above its cap or
// larger than the bits left could hold at minBits each. Inside an object a
// value equal to its baseline takes no bits, so there only the cap holds.
bool countFits(PackedData& stream, int count, int cap, int minBits, const char* what)
{
    // A stream that has already failed has no count worth testing, so it is refused without a log
    // line.
    if (stream.hasReadError())
        return false;
    // With 100 bits left and 32 bits an item, a count of 3 needs 96 and fits, while 4 needs 128
    // and is refused. The product is taken in 64 bits so that a huge count cannot overflow and
    // pass.
    const bool tooLong = !stream.isObjectMode() && int64_t(count) * minBits > stream.getBitsLeft();
    if (count < 0 || count > cap || tooLong) {
        logPrint("Covenant record with %d %s refused\n", count, what);
        // The error stays on the stream, so callers further up that test hasReadError give up as
        // well.
        stream.setReadError();
        return false;
    }
    return true;
}

bool readIdList(PackedData& stream, Array<int>& list, int cap, const char* what)
{
    const int count = stream.readInt();
    if (!countFits(stream, count, cap, 32, what))
        return false;
    // The list takes its size after the check, so a damaged count cannot claim a huge block of
    // memory.
    list.resize(size_t(count));
    for (int& id : list)
        id = stream.readInt();
    // A failure among the ids is noticed here, after the loop. On false the list may hold unusable
    // values.
    return !stream.hasReadError();
}

}  // namespace

// ---------------------------------------------------------------- environment

CovenantClientEnvironment CovenantClientEnvironment::fromClientGame()
{
    // Each entry looks the game up when called, so a covenant can be built before the game, the
    // sound system or the player exists. Users of the environment test an entry before calling it,
    // which lets any of them be left empty.
    CovenantClientEnvironment env;
    env.covenantCount = [] {
        GameClient* game = GameClient::instance();
        return game ? game->getCovenantCount() : 0;
    };
    env.getCovenant = [](int index) -> CovenantClient* {
        GameClient* game = GameClient::instance();
        return game ? game->getCovenant(index, false) : nullptr;
    };
    env.localPlayerEntnum = [] {
        GameClient* game = GameClient::instance();
        return game ? game->getLocalPlayerEntnum() : -1;
    };
    env.playSound = [](const ResourceHandle& sound) {
        GameClient* game = GameClient::instance();
        // Without a client game the sound is still played, with -1 as its owner.
        if (SoundSystem* system = SoundSystem::instance())
            system->playSound(sound, game ? game->getLocalPlayerEntnum() : -1, 0, false, Position3(), 0.0f, 0.0f);
    };
    env.showTextEvent = [](const String& text) {
        if (GraphicsSystem* graphics = GraphicsSystem::instance())
            graphics->addTextEvent(text, 320.0f, 240.0f, 5.0f, 5, 1, false);
    };
    env.showGameHelpTopic = [](const String& topic) {
        if (GameClient* game = GameClient::instance())
            game->showHelpTopic(topic);
    };
    env.showPlayerHelpTopic = [](const String& topic) {
        if (PlayerClient* player = localPlayer())
            player->showHelpTopic(topic, false);
    };
    env.gameTime = [] {
        GameClient* game = GameClient::instance();
        return game ? game->getGameTime() : Time();
    };
    env.firstUpdateDone = [] {
        GameClient* game = GameClient::instance();
        return game && game->isFirstUpdateDone();
    };
    env.getEntity = [](int number) -> EntityClient* {
        GameClient* game = GameClient::instance();
        return game ? game->getEntity(number) : nullptr;
    };
    return env;
}

// ---------------------------------------------------------------- recruit

RecruitClient::RecruitClient()
{
    stats.setCount(statCount);
    // Owned by the recruit until its destructor. The read and write methods use it without a null
    // test, so it must not be taken away.
    inventory = new InventoryClient;
}

RecruitClient::~RecruitClient()
{
    delete inventory;
}

bool RecruitClient::readState(PackedData& stream)
{
    monsterType = stream.readInt();
    stats.readPackedData(stream);
    // The order of the reads is the order of the record, so a field cannot be moved or added on
    // one side alone. On failure the recruit may be partly filled and its caller must not use it.
    if (stream.hasReadError() || !inventory->read(stream, true, false, GameRules::saveFormatVersion)) {
        stream.setReadError();
        return false;
    }
    entityNumber = stream.readInt();
    if (!readIdList(stream, enhancements, maxEnhancements, "enhancements"))
        return false;
    nameSeed = stream.readUInt();
    if (!readIdList(stream, skills, maxSkills, "skills"))
        return false;
    // Comes last, because the lookup needs the entity number that was just read.
    refreshName();
    return true;
}

void RecruitClient::write(PackedData& stream) const
{
    stream.writeInt(monsterType);
    stats.writePackedData(stream);
    inventory->write(stream, false);
    stream.writeInt(enhancements.count());
    for (int id : enhancements)
        stream.writeInt(id);
    stream.writeUInt(nameSeed);
    stream.writeInt(skills.count());
    for (int id : skills)
        stream.writeInt(id);
}

void RecruitClient::save(PackedData& stream) const
{
    // A save names its entries instead of storing their ids, so it can be read after ids have
    // changed. The rules must exist, as they write the reference to the monster type.
    GameRules::instance()->writeEntryRef(monsterType, true, stream);
    stats.save(stream);
    inventory->write(stream, true);
    auto writeNames = [&](const Array<int>& ids) {
        stream.writeInt(ids.count());
        for (int id : ids) {
            const DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntryById(id) : nullptr;
            // An id that is not in the database still writes a string, so the count written before
            // it stays true.
            stream.writeString(entry ? entry->getName() : String());
        }
    };
    writeNames(enhancements);
    stream.writeUInt(nameSeed);
    writeNames(skills);
}

bool RecruitClient::load(int version, PackedData& stream)
{
    const DatabaseEntry* type = GameRules::instance()->readEntryRef(stream, true, version);
    // A type that can no longer be found becomes -1 and loading goes on.
    monsterType = type ? type->getId() : -1;
    stats.load(stream);
    // The third argument must match the flag save passed to the inventory's write: true for a
    // save, false for state from the server.
    if (stream.hasReadError() || !inventory->read(stream, true, true, version)) {
        stream.setReadError();
        return false;
    }
    auto readNames = [&](Array<int>& ids, int cap, const char* what) {
        const int count = stream.readInt();
        // A name is at least its length word.
        if (!countFits(stream, count, cap, 32, what))
            return false;
        ids.resize(size_t(count));
        for (int& id : ids) {
            const DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntry(stream.readString())
                                                              : nullptr;
            // An unknown name keeps its place in the list as -1, so the number of entries stays as
            // saved.
            id = entry ? entry->getId() : -1;
        }
        return !stream.hasReadError();
    };
    if (!readNames(enhancements, maxEnhancements, "enhancements"))
        return false;
    nameSeed = stream.readUInt();
    return readNames(skills, maxSkills, "skills");
}

void RecruitClient::refreshName()
{
    GameClient* game = GameClient::instance();
    const EntityClient* replica = game ? game->getEntity(entityNumber) : nullptr;
    // The replica may not be here yet. The name is then left as it was, and a later call can fill
    // it.
    if (!replica)
        return;
    // The hover text is built again when there is no name yet or when the level has changed, so
    // repeated calls at the same level cost little.
    if (name.empty() || replica->level != lastLevel) {
        name = replica->getHoverText(true, true, true, false);
        lastLevel = replica->level;
    }
}

// ---------------------------------------------------------------- covenant replica

CovenantClient::CovenantClient() : env(CovenantClientEnvironment::fromClientGame())
{
    inventory = new InventoryClient;
    // Without a resource manager the handle stays unset, and the destructor's index test then
    // skips its release.
    if (ResourceManager* resources = ResourceManager::instance())
        resources->acquireResource("Sounds/covenantEliminated.ogg", eliminatedSound);
}

CovenantClient::~CovenantClient()
{
    if (ResourceManager* resources = ResourceManager::instance()) {
        // A negative index means the handle was never filled, and releasing it would give back
        // something that was not taken.
        if (bannerShader.getIndex() >= 0)
            resources->releaseResource(bannerShader);
        if (eliminatedSound.getIndex() >= 0)
            resources->releaseResource(eliminatedSound);
    }
    traits.clear();
}

bool CovenantClient::readStateRecord(PackedData& stream, int covenantCount, CovenantStateRecord& record)
{
    // Reads into a plain record and leaves the covenant untouched, so a record that breaks off
    // halfway changes nothing on screen. The reads must keep the order in which the record was
    // written.
    record.definitionIndex = stream.readInt();
    record.name = stream.readString();
    record.position = Position::read(stream);
    record.destroyed = stream.readBool();
    for (int32_t& part : record.influence)
        part = stream.readInt();
    record.guardCosts = stream.readInt();
    record.people = stream.readInt();
    record.items = stream.readInt();
    record.lifeStone = stream.readInt();
    record.house = stream.readInt();
    record.money = stream.readInt();
    record.level = stream.readInt();
    record.health = stream.readInt();
    record.maxHealth = stream.readInt();
    // The caller checked the count against the list's cap.
    const int count = std::clamp(covenantCount, 0, maxCovenants);
    // All four lists get the same length, which lets applyState run over them with the count of
    // relations alone.
    record.relations.resize(size_t(count));
    record.treaties.resize(size_t(count));
    record.routes.resize(size_t(count));
    record.routeTimes.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        record.relations[size_t(i)] = stream.readFloat();
        record.treaties[size_t(i)] = stream.readInt();
        record.routes[size_t(i)] = stream.readInt();
        record.routeTimes[size_t(i)].readPackedData(stream);
    }
    record.raidPlanCovenant = stream.readInt();
    if (!readIdList(stream, record.traitIds, 64, "traits"))
        return false;
    record.leaderMoney = stream.readInt();
    record.underRaid = stream.readBool();
    record.raidTarget = stream.readInt();
    // A count below zero is no count.
    record.enemyKills = std::max(0, stream.readInt());
    // Most reads above are not tested one by one; an error among them shows up here and the whole
    // record is refused.
    return !stream.hasReadError();
}

void CovenantClient::applyState(const CovenantStateRecord& record)
{
    setDefinitionIndex(record.definitionIndex);
    name = record.name;
    position = record.position;
    // The sound marks the update that ends the covenant, never the first one seen.
    if (stateReceived && record.destroyed && !destroyed && env.playSound)
        env.playSound(eliminatedSound);
    // Set after the sound test, which compares the old value with the new one.
    destroyed = record.destroyed;
    int sum = 0;
    for (int p = 0; p < covenantInfluenceComponentCount; ++p) {
        setInfluenceComponent(CovenantInfluenceComponent(p), record.influence[p]);
        sum += record.influence[p];
    }
    // The total is not in the record; it is summed from the components so that the two cannot
    // disagree.
    setStat(CovenantStat::AbsoluteInfluence, sum);
    setStat(CovenantStat::GuardCosts, record.guardCosts);
    setStat(CovenantStat::People, record.people);
    setStat(CovenantStat::Items, record.items);
    setStat(CovenantStat::LifeStone, record.lifeStone);
    setStat(CovenantStat::House, record.house);
    setStat(CovenantStat::Money, record.money);
    level = record.level;
    setHealth(record.health);
    setMaxHealth(record.maxHealth);
    const int count = record.relations.count();
    for (int i = 0; i < count; ++i) {
        // Read before setRelation overwrites it, as a crossing needs both values: 50 to 40 passes
        // the 45 mark, 40 to 30 does not.
        const float before = getRelation(i);
        setRelation(i, record.relations[size_t(i)]);
        if (before > 45.0f && getRelation(i) <= 45.0f && i == count - 1 && i != index && env.showGameHelpTopic)
            env.showGameHelpTopic("LowRelation");
        // Clamped before the cast, so a number outside the range cannot become a treaty the
        // enumeration lacks. The trade route below is treated in the same way.
        setTreaty(i, CovenantTreaty(std::clamp(record.treaties[size_t(i)], 0, 10)));
        setTradeRoute(i, TradeRoute(std::clamp(record.routes[size_t(i)], 0, tradeRouteCount - 1)),
                      record.routeTimes[size_t(i)]);
    }
    raidPlanCovenant = record.raidPlanCovenant;
    traits.clear();
    const GameRules* rules = GameRules::instance();
    for (int id : record.traitIds) {
        // An id outside the rules' list is no trait.
        const bool known = rules && id >= 0 && id < rules->covenantTraits.count();
        // An unknown trait keeps its slot as null, so positions match the record. Users of
        // getTrait must expect null even for an index in range.
        traits.push_back(known ? rules->getCovenantTrait(id) : nullptr);
    }
    leaderMoney = record.leaderMoney;
    underRaid = record.underRaid;
    raidTarget = record.raidTarget;
    enemyKills = record.enemyKills;
    // Set at the very end: during the first record it is still false, which keeps a covenant that
    // was destroyed long ago from sounding when the player joins.
    stateReceived = true;
}

bool CovenantClient::readState(PackedData& stream, int covenantCount)
{
    CovenantStateRecord record;
    // The record is applied whole or not at all.
    if (!readStateRecord(stream, covenantCount, record))
        return false;
    applyState(record);
    return true;
}

int CovenantClient::getTradeRouteValue(int routeLevel, int otherIndex, TradeRoute route, const Time& start) const
{
    CovenantClient* other = env.getCovenant ? env.getCovenant(otherIndex) : nullptr;
    const GameRules* rules = GameRules::instance();
    if (!other || !rules)
        return 0;
    // The other covenant's base taxes cap the level, and negative taxes count as 0. Level 5
    // against taxes of 3 gives 3, and against taxes of -2 gives 0.
    const int capped = std::min(routeLevel, std::max(0, other->getBaseTaxes()));
    const Time now = env.gameTime ? env.gameTime() : Time();
    // The value depends on how long the route has run, so it can change between calls with the
    // same route.
    return rules->getTradeRouteValue(capped, route, now - start);
}

String CovenantClient::getRelationText(int covenantIndex)
{
    const CovenantDefinition* definition = findDefinition();
    return definition ? definition->getMoodName(getRelation(covenantIndex)) : String();
}

CovenantTrait* CovenantClient::getTrait(int traitIndex) const
{
    // An index out of range answers null, the same as a slot whose trait is unknown.
    return traitIndex >= 0 && traitIndex < traits.count() ? traits[size_t(traitIndex)] : nullptr;
}

ResourceHandle CovenantClient::getBannerShader()
{
    const CovenantDefinition* definition = findDefinition();
    // Loaded at first use and kept after that. While the definition or the shader system is
    // missing the handle stays unset, and the next call tries again. The destructor releases it.
    if (bannerShader.getIndex() < 0 && definition && ShaderSystem::instance())
        ShaderSystem::instance()->getShader(definition->SmallCrestName, bannerShader, 5);
    return bannerShader;
}
