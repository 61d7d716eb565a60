/*
 * Moves weather fronts across the levels and lets them bring wind, lightning, tornadoes and
 * puddles. Weather owns the fronts in slots that reset sizes from the settings, so settings have
 * to be set before a front can start. Its update runs a start timer, may fill a free slot, then
 * updates each front and empties the slots of finished ones. A front reads the settings and calls
 * the strike methods through its pointer back to Weather. getWeatherAt adds up the fronts felt at
 * a place and writeStateFor sends that sum, while write and read carry the fronts themselves.
 */
#include "world/spawn/Weather.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Entity.h"
#include "entities/Projectile.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "rules/GameBase.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

using Row = KeyRow<WeatherSettings>;

// The array's size is deduced from the rows, so a new setting needs only its field and a row here.
const std::array weatherRows{
    Row("MinFrontStartTime", &WeatherSettings::MinFrontStartTime),
    Row("MaxFrontStartTime", &WeatherSettings::MaxFrontStartTime),
    Row("MaxFronts", &WeatherSettings::MaxFronts),
    Row("FrontChance", &WeatherSettings::FrontChance),
    Row("MinFrontIntensity", &WeatherSettings::MinFrontIntensity),
    Row("MaxFrontIntensity", &WeatherSettings::MaxFrontIntensity),
    Row("MaxTotalIntensity", &WeatherSettings::MaxTotalIntensity),
    Row("MaxFrontWindSpeed", &WeatherSettings::MaxFrontWindSpeed),
    Row("MaxTotalWindSpeed", &WeatherSettings::MaxTotalWindSpeed),
    Row("MinFrontFadeUpTime", &WeatherSettings::MinFrontFadeUpTime),
    Row("MaxFrontFadeUpTime", &WeatherSettings::MaxFrontFadeUpTime),
    Row("MinFrontTime", &WeatherSettings::MinFrontTime),
    Row("MaxFrontTime", &WeatherSettings::MaxFrontTime),
    Row("MinFrontFadeDownTime", &WeatherSettings::MinFrontFadeDownTime),
    Row("MaxFrontFadeDownTime", &WeatherSettings::MaxFrontFadeDownTime),
    Row("MinIntensityChange", &WeatherSettings::MinIntensityChange),
    Row("MaxIntensityChange", &WeatherSettings::MaxIntensityChange),
    Row("MinWindVelocityChange", &WeatherSettings::MinWindVelocityChange),
    Row("MaxWindVelocityChange", &WeatherSettings::MaxWindVelocityChange),
    Row("RandomChangeTime", &WeatherSettings::RandomChangeTime),
    Row("MinFrontSpeed", &WeatherSettings::MinFrontSpeed),
    Row("MaxFrontSpeed", &WeatherSettings::MaxFrontSpeed),
    Row("MinFrontMinDistance", &WeatherSettings::MinFrontMinDistance),
    Row("MaxFrontMinDistance", &WeatherSettings::MaxFrontMinDistance),
    Row("MinFrontMaxDistance", &WeatherSettings::MinFrontMaxDistance),
    Row("MaxFrontMaxDistance", &WeatherSettings::MaxFrontMaxDistance),
    Row("BaseRealLightningChance", &WeatherSettings::BaseRealLightningChance),
    Row("LightningDamageMinPerLevel", &WeatherSettings::LightningDamageMinPerLevel),
    Row("LightningDamageMaxPerLevel", &WeatherSettings::LightningDamageMaxPerLevel),
    Row("BaseTornadoChance", &WeatherSettings::BaseTornadoChance),
    Row("TornadoTryTime", &WeatherSettings::TornadoTryTime),
    Row("TornadoTime", &WeatherSettings::TornadoTime),
    Row("BasePuddleChance", &WeatherSettings::BasePuddleChance),
};

// Random changes and tornado tries come every so often, give or take a tenth.
constexpr float timerVariance = 0.1f;
// A strike only where a player can see it, and never far from its source.
constexpr float lightningPlayerRange = 750.0f;
// Applied to each axis on its own by spotNear, so a bolt can land somewhat further away than this
// on the diagonal.
constexpr float lightningSpread = 200.0f;
// Much wider than the damage radius below: entities within this range are told of the strike,
// though few of them may be hurt.
constexpr float lightningNoticeRange = 250.0f;
constexpr float lightningDamageRadius = 32.0f;
// How long the two ends of a bolt stay in the game before their delete event.
constexpr float lightningEntitySeconds = 1.0f;
constexpr float lightningExplosionSeconds = 5.0f;
constexpr float lightningSourceScale = 15.0f;
constexpr float lightningLightFalloff = 120.0f;
// A puddle pushed further than this from its spot by the free-spot search is not kept.
constexpr float puddleMaxShift = 100.0f;
// The tornado's free-place search mask: the spawn system's mask for walkers.
constexpr int32_t tornadoPlaceMask = 53;
constexpr int tornadoMessageType = 3;

float worldWidth()
{
    return worldGrid().levelWidth;
}
float worldHeight()
{
    return worldGrid().levelHeight;
}

// A chance of 0 or less fails without drawing a random number, so an effect that is switched off
// does not disturb the random sequence.
bool chanceHolds(float chance)
{
    return chance > 0.0f && chance > Random::getFloat(1.0f);
}

// Weather also runs over a world of levels alone, with no game above it
// (the world's own fixtures drive it so), so the game may be absent here.
float modified(ModifiedNumberType type, float value)
{
    const ServerContext* server = ServerContext::running();
    return server ? server->tuning.getModifiedNumber(type, value) : value;
}

// Without a running server it is not winter, so the season never blocks weather there.
bool isWinter()
{
    const ServerContext* server = ServerContext::running();
    return server && server->shared().isWinter();
}

// A point within radius of the centre, y drawn first, clamped into its
// level; false when it lies on no level.
bool spotNear(const Position& centre, float radius, Position& out)
{
    // The offset fills a square, not a circle: with a radius of 200 the corner lies about 283
    // away. out is overwritten even when the result is false.
    const float y = Random::getFloatRange(-radius, radius);
    const float x = Random::getFloatRange(-radius, radius);
    out = centre + Vector2(x, y);
    out.clampToLevel();
    return out.level >= 0;
}

bool isHouseSpot(const Position& spot)
{
    const World* world = World::instance();
    return world && world->hasHouseAt(spot);
}

// The lower edges belong to the level and the upper ones do not: x = 0 is on it, x equal to the
// width is off.
bool isOffLevel(const Position& place)
{
    return place.level < 0 || place.x < 0.0f || place.y < 0.0f || place.x >= worldWidth() || place.y >= worldHeight();
}

}  // namespace

void WeatherSettings::load(const DatabaseEntry* entry)
{
    // Without an entry the empty one is read, so both cases go through the same table and the same
    // limits below.
    readKeyTable(*this, entry ? *entry : key_table::emptyEntry(), weatherRows);
    // sizeSlots allocates this many slots, so the bound keeps a wild value in the entry from
    // asking for a huge array.
    MaxFronts = std::clamp(MaxFronts, 0, maxFrontsBound);
    // These distances are in level widths; startFront multiplies them by the width.
    for (float* radius : {&MinFrontMinDistance, &MaxFrontMinDistance, &MinFrontMaxDistance, &MaxFrontMaxDistance})
        *radius = std::clamp(*radius, 0.0f, maxRadiusLevels);
}

// ---------------------------------------------------------------- fronts

void Weather::Front::start()
{
    // The three durations must be set before this call. The fade-up and the front timer start
    // together, so the fade-up is part of frontTime: with 10 up, 60 front and 20 down, the front
    // ends after 80 seconds, not 90. update starts the fade-down later.
    const WeatherSettings& s = weather->getSettings();
    fadeUp.start(fadeUpTime);
    front.start(frontTime);
    randomChange.setRange(s.RandomChangeTime, timerVariance);
    randomChange.restart();
    tornadoTry.setRange(s.TornadoTryTime, timerVariance);
    tornadoTry.restart();
}

float Weather::Front::getStrength() const
{
    // The fade-up is asked first, then the fade-down. With a fadeUpTime of 10 and 4 seconds left
    // the strength is 1 - 0.4 = 0.6; with a fadeDownTime of 20 and 5 left it is 0.25. The tests
    // for a time above 0 also guard the divisions.
    if (!fadeUp.isExpired() && fadeUpTime > 0.0f)
        return 1.0f - fadeUp.getRemaining() / fadeUpTime;
    if (fadeDown.isActive() && fadeDownTime > 0.0f)
        return fadeDown.getRemaining() / fadeDownTime;
    return front.isExpired() ? 0.0f : 1.0f;
}

Vector2 Weather::Front::getWind() const
{
    // Scales a copy, so the stored wind keeps its full strength for later updates.
    Vector2 result = wind;
    result *= getStrength();
    return result;
}

bool Weather::Front::isDone() const
{
    // A front ends when random changes have used up its intensity, when its fade-down has run out,
    // or, if it has no fade-down time, as soon as the front timer expires.
    return intensity <= 0.0f || fadeDown.isExpired() || (front.isExpired() && fadeDownTime <= 0.0f);
}

void Weather::Front::update(float seconds)
{
    const WeatherSettings& s = weather->getSettings();
    for (Timer* timer : {&fadeUp, &front, &fadeDown, &randomChange, &tornadoTry})
        timer->update(seconds);
    // The isActive test keeps a running fade-down from being started afresh on every update.
    if (front.isExpired() && fadeDownTime > 0.0f && !fadeDown.isActive())
        fadeDown.start(fadeDownTime);

    // start normally sets this timer going; this catches a front whose timer came out of read
    // inactive.
    if (!randomChange.isActive()) {
        randomChange.setRange(s.RandomChangeTime, timerVariance);
        randomChange.restart();
    }
    if (randomChange.isExpired()) {
        // Only the upper end is limited. A change may take the intensity to 0 or below, and isDone
        // then ends the front.
        intensity = std::min(intensity + Random::getFloatRange(s.MinIntensityChange, s.MaxIntensityChange),
                             s.MaxFrontIntensity);
        wind.x += Random::getFloatRange(s.MinWindVelocityChange, s.MaxWindVelocityChange);
        wind.y += Random::getFloatRange(s.MinWindVelocityChange, s.MaxWindVelocityChange);
        weather->clampWind(wind, s.MaxFrontWindSpeed);
        randomChange.restart();
    }

    // A front that would leave the world turns about at the same speed.
    Vector2 step = velocity;
    step *= seconds;
    const Position moved = centre + step;
    if (isOffLevel(moved)) {
        // The centre stays where it is for this update. The new direction may lead off the level
        // again, in which case the next update draws another.
        const float speed = velocity.length();
        velocity = randomUnitVector2();
        velocity *= speed;
    } else {
        centre = moved;
    }

    // Lightning and puddles are tried on every update, so their chances count per update and not
    // per second; the tornado waits for its timer. All three get the plain intensity, not scaled
    // by getStrength.
    weather->tryLightning(centre, intensity, innerRadius);
    // write leaves this timer out, so a front made by read arrives here with it not started and
    // begins a fresh wait.
    if (!tornadoTry.isActive()) {
        tornadoTry.setRange(s.TornadoTryTime, timerVariance);
        tornadoTry.restart();
    }
    if (tornadoTry.isExpired()) {
        weather->tryTornado(centre, intensity, innerRadius);
        tornadoTry.restart();
    }
    weather->tryPuddle(centre, intensity, innerRadius);
}

void Weather::Front::write(PackedData& stream) const
{
    // The order must stay the same as in read, and the size must agree with frontBytes in
    // Weather::read. tornadoTry is not written.
    fadeUp.writePackedData(stream);
    front.writePackedData(stream);
    fadeDown.writePackedData(stream);
    randomChange.writePackedData(stream);
    stream.writeFloat(intensity);
    stream.writeFloat(wind.x);
    stream.writeFloat(wind.y);
    stream.writeFloat(fadeUpTime);
    stream.writeFloat(frontTime);
    stream.writeFloat(fadeDownTime);
    centre.write(stream);
    stream.writeFloat(innerRadius);
    stream.writeFloat(outerRadius);
    stream.writeFloat(velocity.x);
    stream.writeFloat(velocity.y);
}

void Weather::Front::read(PackedData& stream)
{
    // Takes the values in the order of write. The durations are needed besides the timers because
    // getStrength divides by them. The pointer to the Weather is not in the stream; it comes from
    // the constructor.
    fadeUp.readPackedData(stream);
    front.readPackedData(stream);
    fadeDown.readPackedData(stream);
    randomChange.readPackedData(stream);
    intensity = stream.readFloat();
    wind.x = stream.readFloat();
    wind.y = stream.readFloat();
    fadeUpTime = stream.readFloat();
    frontTime = stream.readFloat();
    fadeDownTime = stream.readFloat();
    centre = Position::read(stream);
    innerRadius = stream.readFloat();
    outerRadius = stream.readFloat();
    velocity.x = stream.readFloat();
    velocity.y = stream.readFloat();
}

// ---------------------------------------------------------------- weather

Weather::Weather() = default;

Weather::~Weather() = default;

void Weather::load()
{
    // Works without a database or an entry as well: the settings are then read from the empty
    // entry. Ends in setSettings, so loading drops the fronts that are running.
    Database* database = Database::instance();
    WeatherSettings loaded;
    loaded.load(database ? database->getEntry("Weather") : nullptr);
    setSettings(loaded);
}

void Weather::setSettings(const WeatherSettings& value)
{
    // The slots depend on MaxFronts, so new settings always rebuild them, and the running fronts
    // are lost.
    settings = value;
    reset();
}

void Weather::sizeSlots()
{
    // Clearing first matters: resize alone would keep the fronts of the slots that remain.
    // Afterwards every slot is empty.
    fronts.clear();
    fronts.resize(size_t(std::max(0, settings.MaxFronts)));
}

void Weather::reset()
{
    sizeSlots();
    frontStart.stop();
    // Counts the filled slots, so whatever fills or empties a slot must change it too, as
    // startFront, update and read do.
    frontCount = 0;
}

// Null for an empty slot as well as for a number out of range. The front stays owned by its slot,
// so the pointer is good only until the front ends or the slots are reset.
Weather::Front* Weather::getFront(int slot) const
{
    return slot >= 0 && slot < fronts.count() ? fronts[size_t(slot)].get() : nullptr;
}

namespace {

// Whether any level of the world allows weather and a front has a slot.
bool canStartFronts(const WeatherSettings& settings)
{
    const World* world = World::instance();
    if (!world || settings.MaxFronts <= 0)
        return false;
    for (int id = 0; id < world->getLevelCount(); ++id)
        if (const Level* level = world->getLevel(id); level && level->getWeatherIntensityMult() > 0.0f)
            return true;
    return false;
}

}  // namespace

void Weather::update(float seconds)
{
    // A world where no front can start draws nothing for the start timer.
    if (!frontStart.isActive() && canStartFronts(settings)) {
        frontStart.setMinMax(settings.MinFrontStartTime, settings.MaxFrontStartTime);
        frontStart.restart();
    }
    frontStart.update(seconds);
    // The timer starts again whether or not a front came of it, so a failed chance waits out
    // another full interval.
    if (frontStart.isExpired()) {
        startFront(pickFrontLocation());
        frontStart.restart();
    }
    // A front started just above is updated in this same call. Finished fronts leave an empty slot
    // behind instead of being erased, so the loop stays valid and the slot can be used again.
    for (std::unique_ptr<Front>& slot : fronts) {
        if (!slot)
            continue;
        slot->update(seconds);
        if (slot->isDone()) {
            slot.reset();
            --frontCount;
        }
    }
}

Position Weather::pickFrontLocation() const
{
    const World* world = World::instance();
    Array<int> allowed;
    for (int id = 0; world && id < world->getLevelCount(); ++id)
        if (const Level* level = world->getLevel(id); level && level->getWeatherIntensityMult() > 0.0f)
            allowed.push_back(id);
    if (allowed.empty())
        return Position();
    // Each level with a multiplier above 0 is equally likely; the size of the multiplier plays no
    // part in the choice.
    const int level = allowed[size_t(Random::getInt(allowed.count()))];
    const float x = Random::getFloat(worldWidth());
    const float y = Random::getFloat(worldHeight());
    return Position(level, Vector2(x, y));
}

Weather::Front* Weather::startFront(const Position& location)
{
    // A front that lies on no level would only run out its timers.
    if (location.level < 0)
        return nullptr;
    const float chance = modified(ModifiedNumberType::WeatherFront, settings.FrontChance);
    // The chance is drawn before the slots are counted, so a full sky still uses up a random
    // number.
    if (!chanceHolds(chance) || frontCount >= fronts.count())
        return nullptr;
    auto slot = std::find_if(fronts.begin(), fronts.end(), [](const auto& f) { return !f; });
    if (slot == fronts.end())
        return nullptr;
    auto made = std::make_unique<Front>(this);
    Front& f = *made;
    const WeatherSettings& s = settings;
    // The draws below follow a fixed order; moving one gives different fronts for the same random
    // sequence.
    f.intensity = Random::getFloatRange(s.MinFrontIntensity, s.MaxFrontIntensity);
    const float windSpeed = Random::getFloat(s.MaxFrontWindSpeed);
    f.wind = randomUnitVector2();
    f.wind *= windSpeed;
    f.centre = location;
    const float speed = Random::getFloatRange(s.MinFrontSpeed, s.MaxFrontSpeed);
    f.velocity = randomUnitVector2();
    f.velocity *= speed;
    // Level widths become distances: 0.25 of a level 4000 wide is 1000. The two radii are drawn
    // separately, so the outer one is not bound to be the larger; getWeatherAt copes with that.
    f.innerRadius = Random::getFloatRange(s.MinFrontMinDistance, s.MaxFrontMinDistance) * worldWidth();
    f.outerRadius = Random::getFloatRange(s.MinFrontMaxDistance, s.MaxFrontMaxDistance) * worldWidth();
    f.fadeUpTime = Random::getFloatRange(s.MinFrontFadeUpTime, s.MaxFrontFadeUpTime);
    f.frontTime = Random::getFloatRange(s.MinFrontTime, s.MaxFrontTime);
    f.fadeDownTime = Random::getFloatRange(s.MinFrontFadeDownTime, s.MaxFrontFadeDownTime);
    // Has to follow the draws above, since start reads the durations they set.
    f.start();
    *slot = std::move(made);
    ++frontCount;
    return slot->get();
}

void Weather::clampWind(Vector2& wind, float maximum) const
{
    // A negative maximum stands for the limit of a single front.
    if (maximum < 0.0f)
        maximum = settings.MaxFrontWindSpeed;
    const float length = wind.length();
    // Shortens the wind and keeps its direction: (30, 40) has length 50, and a maximum of 25 makes
    // it (15, 20). The length test prevents a division by zero.
    if (length > maximum && length > 0.0f)
        wind *= std::max(0.0f, maximum) / length;
}

void Weather::getWeatherAt(const Position& place, float& intensity, Vector2& wind) const
{
    intensity = 0.0f;
    wind = Vector2();
    for (const std::unique_ptr<Front>& f : fronts) {
        if (!f)
            continue;
        // Full weight inside the inner radius, falling evenly to none at the outer one. With radii
        // 100 and 300, a place 150 away gets 1 - 50 / 200 = 0.75. The division is reached only
        // when the outer radius is larger, so its divisor is above 0.
        const float d = place.getDistanceTo(f->centre);
        float share = 0.0f;
        if (d < f->innerRadius)
            share = 1.0f;
        else if (d < f->outerRadius)
            share = 1.0f - (d - f->innerRadius) / (f->outerRadius - f->innerRadius);
        if (share <= 0.0f)
            continue;
        // The strength is multiplied in here for the intensity, but getWind below already contains
        // it, so the wind takes only the share.
        intensity += f->intensity * f->getStrength() * share;
        Vector2 frontWind = f->getWind();
        frontWind *= share;
        wind += frontWind;
    }
    // A negative total limit falls back to the limit of one front; clampWind does the same for the
    // wind.
    const float cap = settings.MaxTotalIntensity < 0.0f ? settings.MaxFrontIntensity : settings.MaxTotalIntensity;
    intensity = std::min(intensity, cap);
    clampWind(wind, settings.MaxTotalWindSpeed);
}

void Weather::writeStateFor(const Entity* player, PackedData& stream) const
{
    // Without a player the weather at the corner of level 0 is sent. The receiver has to read
    // intensity, wind x and wind y in that order.
    const Position place = player ? player->getPosition() : Position(0, Vector2(0.0f, 0.0f));
    float intensity = 0.0f;
    Vector2 wind;
    getWeatherAt(place, intensity, wind);
    stream.writeFloat(intensity);
    stream.writeFloat(wind.x);
    stream.writeFloat(wind.y);
}

void Weather::write(PackedData& stream) const
{
    // Only filled slots are written, so slot numbers are not kept: fronts in slots 0 and 2 come
    // back in 0 and 1.
    stream.writeInt(frontCount);
    for (const std::unique_ptr<Front>& f : fronts)
        if (f)
            f->write(stream);
}

void Weather::read(PackedData& stream, int version)
{
    // Done before the version test, so data from before weather was stored leaves no fronts
    // behind.
    reset();
    if (version < firstVersionWithWeather)
        return;
    // Four timers of a flag and four numbers, then thirteen numbers.
    constexpr int frontBytes = 4 * 20 + 13 * 4;
    const int count = stream.readInt();
    // A front takes 132 bytes, so with 330 bytes left a count above 2 cannot be right. This stops
    // a damaged count before the loop begins.
    if (count < 0 || count > stream.getBitsLeft() / 8 / frontBytes) {
        stream.setReadError();
        return;
    }
    for (int i = 0; i < count && !stream.hasReadError(); ++i) {
        auto f = std::make_unique<Front>(this);
        f->read(stream);
        // More fronts than this weather has slots are read and dropped.
        if (i < fronts.count()) {
            fronts[size_t(i)] = std::move(f);
            ++frontCount;
        }
    }
}

void Weather::applyWind(const Position& place, float distance, float power) const
{
    // Wind acts only on torches here, and does nothing without a running server.
    if (ServerContext* server = ServerContext::running())
        server->passages.extinguishTorches(place, distance, power);
}

// ---------------------------------------------------------------- strikes

void Weather::tryLightning(const Position& centre, float intensity, float radius) const
{
    // Tested before the chance, so winter draws no random numbers for lightning.
    if (isWinter())
        return;
    if (!chanceHolds(modified(ModifiedNumberType::Lightning, intensity * settings.BaseRealLightningChance)))
        return;
    Position source;
    if (!spotNear(centre, radius, source))
        return;
    Position target;
    if (!spotNear(source, lightningSpread, target))
        return;
    ServerContext* server = ServerContext::running();
    if (!server)
        return;
    // Only the target is tested, against the nearest player and against houses; the source of the
    // bolt may lie further off.
    const Entity* player = server->players.closest(target);
    if (!player || player->getPosition().getDistanceTo(target) > lightningPlayerRange || isHouseSpot(target))
        return;

    // Builds one end of the bolt: a hidden entity that blocks nothing and is set to delete itself.
    // If the server refuses it, it is deleted at once and the result is null.
    auto makeEnd = [server](const String& model, const Position& place) -> Entity* {
        auto* entity = new Entity;
        entity->setModel(model);
        entity->setPosition(place);
        entity->flags |= EntityFlags::HideModel;
        entity->solid = false;
        if (server->addEntity(entity, false, true) == -1) {
            delete entity;
            return nullptr;
        }
        if (Event* event = Entity::makeEvent(Entity::deleteEvent))
            entity->postEvent(event, lightningEntitySeconds);
        return entity;
    };
    Entity* top = makeEnd("Models/Effects/lightningSource.mdl", source);
    if (!top)
        return;
    top->scale = lightningSourceScale;
    Entity* bottom = makeEnd("Models/Effects/lightningDest.mdl", target);
    // The top end needs no clean-up here, because its own delete event takes it out.
    if (!bottom)
        return;
    bottom->setLight(Color(1.0f, 1.0f, 1.0f), lightningLightFalloff);
    server->spawnTemporaryEntity("Models/Effects/lightningBoltExplosionWeather.mdl", target, lightningExplosionSeconds);
    // The bolt carries an empty damage list; the harm is done by the area attack at the end.
    const DamageList none;
    Projectile::spawn("ProjWeatherLightningBolt", none, false, false, top, bottom, source, nullptr, 0, 0.0f, none,
                      nullptr, 0.0f, false);
    Array<Entity*> near;
    server->spatial.getEntitiesInRadius(target, lightningNoticeRange, false, near);
    for (Entity* e : near)
        e->nearbyLightningStrike();
    const World* world = World::instance();
    // Damage follows the lowest difficulty in the world, not that of the level struck. With a
    // lowest of 3 and a draw of 0.3 the product 0.9 is rounded down to 0 and no attack is made;
    // the same happens without a world.
    const float lowest = world ? float(world->getMinLevelDifficulty()) : 0.0f;
    const int damage = int(std::floor(
        lowest * Random::getFloatRange(settings.LightningDamageMinPerLevel, settings.LightningDamageMaxPerLevel)));
    if (damage >= 1)
        if (CombatSystem* combat = CombatSystem::instance())
            combat->attackAreaWithDamage(bottom, target, lightningDamageRadius, damage, DamageType::Lightning, true);
}

void Weather::tryTornado(const Position& centre, float intensity, float radius) const
{
    if (isWinter())
        return;
    if (!chanceHolds(modified(ModifiedNumberType::Tornado, intensity * settings.BaseTornadoChance)))
        return;
    Position spot;
    if (!spotNear(centre, radius, spot) || isHouseSpot(spot))
        return;
    ServerContext* server = ServerContext::running();
    GameRules* rules = GameRules::instance();
    MonsterType* type = rules ? rules->findMonsterType("MonsterTornado") : nullptr;
    // The first player slot has to be filled, or no tornado is made.
    if (!server || !server->players.get(0) || !type)
        return;
    const World* world = World::instance();
    Actor* tornado = Actor::create(type, world ? world->getLevelDifficulty(spot.level) : 1, false);
    if (!tornado)
        return;
    Position place = spot;
    // The answer is not looked at: place starts out as the drawn spot, so the tornado stands there
    // if the search writes nothing.
    server->spatial.findFreePosition(spot, rules->levelGridWidth, place, tornado, false, true, true, tornadoPlaceMask);
    tornado->setPosition(place);
    if (server->addEntity(tornado, false, true) == -1) {
        delete tornado;
        return;
    }
    if (Event* event = Entity::makeEvent(Entity::deleteEvent))
        tornado->postEvent(event, settings.TornadoTime);
    tornado->dontSave = true;
    DamageList damage;
    // The tornado's own damage is collected and handed to the wind projectile, which carries it.
    tornado->getDamage(nullptr, nullptr, damage);
    const DamageList none;
    Projectile* wind = Projectile::spawn("ProjTornadoNatural", damage, false, false, tornado, nullptr, spot, nullptr, 0,
                                         0.0f, none, nullptr, 0.0f, false);
    // A tornado without its wind is taken out again. The server already has it, so it goes through
    // removeEntity and not delete.
    if (!wind) {
        server->removeEntity(tornado, false);
        return;
    }
    // Gives the wind the same time as the tornado's delete event, so the two end together. The
    // warning follows last and goes out only when both exist.
    wind->restartLife(settings.TornadoTime);
    server->messages.broadcastMessage(LocSystem::buildKey("TornadoWarning"), tornadoMessageType, false);
}

void Weather::tryPuddle(const Position& centre, float intensity, float radius) const
{
    // Unlike the other strikes, this uses the plain chance without tuning, and winter does not
    // stop it but turns the water into ice.
    if (!chanceHolds(intensity * settings.BasePuddleChance))
        return;
    Position spot;
    if (!spotNear(centre, radius, spot) || isHouseSpot(spot))
        return;
    SpawnSystem* spawner = SpawnSystem::instance();
    ServerContext* server = ServerContext::running();
    if (!spawner || !server)
        return;
    Entity* puddle = spawner->spawnObject(isWinter() ? "TrapIce" : "TrapWater", spot, true);
    // The search may move the puddle: 100 from the drawn spot is still kept, 120 is not. It is in
    // the game by then, so the server removes it.
    if (puddle && puddle->getPosition().getDistanceTo(spot) > puddleMaxShift)
        server->removeEntity(puddle, false);
}
