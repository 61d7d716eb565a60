// Torches: definition, light and flicker, weather, use, fire and ice,
// breaking, and the lit flag in the world file.

#include "entities/Torch.h"

#include <algorithm>

#include "entities/Chest.h"

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameBase.h"
#include "rules/KeyTable.h"
#include "world/spawn/Weather.h"

// Runs a torch entity, whose lit flag decides how strong a light it casts. Use, wind, rain, fire
// or cold damage and the roll at level start change the flag through setLit, which then has
// updateLight recompute the light; reading a world file sets the flag itself and does the same.
// The think step keeps separate timers for flicker and weather, with limits and chances that load
// takes from the definition. A hit that kills a breakable torch removes it, after an optional
// chest has been made in its place.
Torch::Torch()
{
    maxHealth = 1;
    health = 1;
    timers.add(&flickerTimer);
    timers.add(&weatherTimer);
}

Torch* Torch::create(const String& entryName, const Position& place)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    ServerContext* server = ServerContext::running();
    if (!entry)
        return nullptr;
    auto* torch = new Torch;
    torch->setEntry(entry);
    torch->setPosition(place);
    torch->setGridPosition(place);
    // A result of -1 means the torch was not added, so it still belongs to this function and has
    // to be deleted here.
    if (server->addEntity(torch, false, true) == -1) {
        delete torch;
        return nullptr;
    }
    // The chance to start unlit is rolled here, so a torch just created can come back already off.
    torch->initForLevel(place.level);
    return torch;
}

void Torch::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using T = Torch;
    // Built once, on the first load, and shared by all torches: the rows hold member pointers and
    // not values.
    static const Array<KeyRow<T>> rows = [] {
        Array<KeyRow<T>> r;
        auto add = [&r](KeyRow<T> row) { r.push_back(row); };
        add({"LightColor", +[](T& torch, const DatabaseEntry& e, const String& k) {
                 const String& colorText = e.getString(k);
                 // An empty text or a missing colour system resets the colour to the default one;
                 // it does not keep the former colour.
                 torch.baseLightColor = colorText.empty() || !ColorSystem::instance()
                                            ? Color()
                                            : ColorSystem::instance()->parseColor(colorText);
             }});
        add({"LightFalloff", &T::baseLightFalloff});
        add({"FlickerTime", &T::flickerTime});
        add({"FlickerIntensity", &T::flickerIntensity});
        add({"FlickerMaxDistance", &T::flickerMaxDistance});
        add({"FlickerOutChance", &T::flickerOutChance});
        add({"MaxWind", &T::maxWind});
        add({"MaxRain", &T::maxRain});
        add({"WeatherTime", &T::weatherTime});
        // The key names are spelt as the definitions spell them.
        add({"EffectedByFire", &T::affectedByFire});
        add({"EffectedByIce", &T::affectedByIce});
        add({"StartOffChance", &T::startOffChance});
        add({"Breakable", &T::breakable});
        add({"BreakLikeChest", &T::breakLikeChest});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
    // The shown light is derived from the base fields, so it is recomputed after the table has
    // filled them.
    updateLight();
}

// ---------------------------------------------------------------- light

void Torch::updateLight()
{
    ServerContext* server = ServerContext::running();
    // Random flicker would differ between the peers of a shared game.
    const bool steady = server->messages.isMultiplayer();
    // An unlit torch keeps its colour and gets strength 0. Each flicker varies the base falloff
    // and not the current strength, so the light cannot drift away from its definition over time.
    float strength = 0.0f;
    if (lit)
        strength = flickerIntensity > 0.0f && !steady ? Random::vary(baseLightFalloff, flickerIntensity)
                                                      : baseLightFalloff;
    setLight(baseLightColor, strength);
    // Cleared first, so that a torch that is off or steady returns to its centre and does not keep
    // the last flicker's offset.
    lightOffset = Vector2();
    if (lit && flickerMaxDistance > 0.0f && !steady) {
        // The direction is drawn before the distance, whatever order the
        // compiler takes the operands of one expression in.
        const Vector2 direction = randomUnitVector2();
        lightOffset = direction * Random::getFloat(flickerMaxDistance);
    }
}

void Torch::setLit(bool value)
{
    lit = value;
    updateLight();
}

void Torch::applyWind(float strength)
{
    // A maxWind of 0 means wind is ignored. With maxWind 5, a strength of 4.9 leaves the torch
    // burning and 5 puts it out.
    if (maxWind > 0.0f && strength >= maxWind)
        setLit(false);
}

void Torch::think(float seconds)
{
    Entity::think(seconds);
    playAnimation(lit ? "idle" : "off", AnimationPriority::ServerControlled, AnimationPlayMode::Loop, false, false);
    // An inactive timer counts as due, so the first think flickers at once. A torch with only
    // flickerMaxDistance set does not come in here and keeps the offset of its last updateLight.
    if ((flickerIntensity > 0.0f || flickerOutChance > 0.0f) &&
        (!flickerTimer.isActive() || flickerTimer.isExpired())) {
        updateLight();
        // Rolled once per flicker, so a shorter flickerTime means more risk. At 0.01 a torch
        // survives 100 flickers with odds of 0.99 to the power of 100, about 37 percent.
        if (flickerOutChance > 0.0f && Random::getFloat(1.0f) < flickerOutChance)
            setLit(false);
        flickerTimer.start(flickerTime);
    }
    // Unlike the flicker, the weather check needs its interval: a weatherTime of 0 turns it off
    // even when wind or rain limits are set.
    if ((maxWind > 0.0f || maxRain > 0.0f) && weatherTime > 0.0f &&
        (!weatherTimer.isActive() || weatherTimer.isExpired())) {
        ServerContext* server = ServerContext::running();
        float rain = 0.0f;
        Vector2 wind;
        server->weather.getWeatherAt(position, rain, wind);
        // Rain counts half in winter: against a maxRain of 0.6, a rain of 1.0 becomes 0.5 and the
        // torch stays lit.
        if (server->shared().isWinter())
            rain *= 0.5f;
        if ((maxRain > 0.0f && rain >= maxRain) || (maxWind > 0.0f && wind.length() >= maxWind))
            setLit(false);
        weatherTimer.start(weatherTime);
    }
}

// ---------------------------------------------------------------- use, level, damage

void Torch::finishUse(Entity* user)
{
    (void)user;
    setLit(!lit);
}

void Torch::initForLevel(int levelNumber)
{
    Entity::initForLevel(levelNumber);
    if (startOffChance > 0.0f && Random::getFloat(1.0f) < startOffChance)
        setLit(false);
}

void Torch::onDamageType(Entity* source, int amount, DamageType type)
{
    (void)source;
    // An amount of 0 goes on, so a fire or cold hit that does no damage can still light the torch
    // or put it out.
    if (amount < 0)
        return;
    if (type == DamageType::Fire && affectedByFire)
        setLit(true);
    else if (type == DamageType::Cold && affectedByIce)
        setLit(false);
}

void Torch::takeHit(const Hit& hit)
{
    // An unbreakable torch drops the hit before the base class sees it, so it loses no health
    // here.
    if (!breakable)
        return;
    Entity::takeHit(hit);
    if (!isDead())
        return;
    // The chest copies this torch's position and facing, so it is made before the torch is
    // removed. The torch goes even when no chest could be made.
    if (!breakLikeChest.empty())
        replaceWithChest(hit.source);
    ServerContext* server = ServerContext::running();
    server->removeEntity(this, false);
}

Entity* Torch::replaceWithChest(Entity* attacker)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !breakLikeChest.empty() ? database->getEntry(breakLikeChest) : nullptr;
    ServerContext* server = ServerContext::running();
    WorldAccess* world = &server->world();
    if (!entry)
        return nullptr;
    const int difficulty = world ? world->getLevelDifficulty(position.level) : 1;
    Chest* chest = Chest::create(entry, position, difficulty, false);
    if (!chest)
        return nullptr;
    chest->setFacing(getFacing());
    // The chest stands broken from the start, whatever health it rolled.
    chest->maxHealth = std::max(chest->maxHealth, 1);
    chest->health = 0;
    // Comes last, because the chest must already be at zero health when the attacker's blow is
    // handled.
    chest->handleBeingAttacked(attacker);
    return chest;
}

// ---------------------------------------------------------------- world file

void Torch::writeWorldData(PackedData& stream)
{
    // This one flag is all that is written here, and readWorldData must take back exactly the
    // same, whatever the version.
    stream.writeBool(lit);
}

void Torch::readWorldData(int version, PackedData& stream)
{
    (void)version;
    // The saved flag replaces the current one, including the result of an earlier roll at level
    // start.
    lit = stream.readBool();
    updateLight();
}
