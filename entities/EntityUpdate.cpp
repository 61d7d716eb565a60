#include "entities/Entity.h"

#include <bit>
#include <cmath>

#include "entities/Player.h"
#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"
#include "net/GameServer.h"

namespace {

void writePlace(PackedData& stream, const Position& place, bool resend)
{
    stream.writeInt(place.level, 32, resend);
    stream.writeFloat(place.x, resend);
    stream.writeFloat(place.y, resend);
}

// Taken up to the next whole second; a time without end goes as the largest.
int32_t wholeSecondsLeft(float seconds)
{
    const double up = std::ceil(double(seconds));
    if (std::isnan(up) || up <= 0.0)
        return 0;
    return up >= double(INT32_MAX) ? INT32_MAX : int32_t(up);
}

// What the clients see of a sentient's effects: the public ones that run,
// in list order, no more than a client accepts in one record.
int countShownStatusEffects(const Sentient* sentient)
{
    int count = 0;
    if (sentient)
        for (const StatusEffect* effect : sentient->getStatusEffectList())
            count += effect->isPublic() && effect->isRunning() ? 1 : 0;
    return count < Entity::maxSentStatusEffects ? count : Entity::maxSentStatusEffects;
}
}

void Entity::writeState(PackedData& stream, bool baselineMode, Entity* viewer)
{
    // What these writers and the kinds' writeKindData read of the viewer is
    // listed in the game server's writesCommonState, which shares one record
    // between the viewers that see the same.
    bool own = viewer && viewer == this;
    // The viewer's own entity goes as a nowhere entity: its client places it itself.
    Position nowhere;
    nowhere.level = -1;
    {
        // Recorded each round for every entity that changed: the run of plain
        // values goes through a recorder.
        PackedDataRecorder run(stream, 28);
        run.writeInt(getEntryId(), 32, true);
        run.writeUInt(flags, 32);
        run.writeBool(solid, true);
        run.writeInt(covenantId, 32, true);
        for (const Position* place : {&position, &gridPosition}) {
            const Position& shown = own ? nowhere : *place;
            run.writeInt(shown.level, 32, true);
            run.writeFloat(shown.x, true);
            run.writeFloat(shown.y, true);
        }
        run.writeInt(attachParent, 12);
        run.writeInt(attachTag, 32);
        run.writeFloat(lightColor.r);
        run.writeFloat(lightColor.g);
        run.writeFloat(lightColor.b);
        run.writeFloat(lightFalloff);
        run.writeFloat(lightOffset.x);
        run.writeFloat(lightOffset.y);
        run.writeBool(isVendor);
        run.writeInt(model, 32, true);
        run.writeInt(health, 32, true);
        run.writeInt(maxHealth, 32, true);
        bool none = baselineMode && animation == -1;
        run.writeInt(none ? 0 : animation, 32);
        run.writeUInt(none ? uint32_t(AnimationPlayMode::Loop) : uint32_t(playMode), 2);
        run.writeInt(animationCounter, 32);
        run.writeUInt(own ? 0u : uint32_t(facing), 3);
        run.writeFloat(getScale(), true);
        run.writeFloat(getAlpha());
    }
    stream.writeCount(uint32_t(surfaceMask.size()));
    for (bool visible : surfaceMask)
        stream.writeBool(visible);
    stream.writeBool(questEntity, true);
    // Visible status effects come from the sentient; a plain entity has none.
    const Sentient* sentient = sentientObject();
    const int shown = countShownStatusEffects(sentient);
    stream.beginSubObject(shown);
    int written = 0;
    if (sentient) {
        for (const StatusEffect* effect : sentient->getStatusEffectList()) {
            if (written == shown)
                break;
            if (!effect->isPublic() || !effect->isRunning())
                continue;
            stream.writeInt(effect->getEntryId(), 32, true);
            stream.writeInt(effect->getLevel(), 32, true);
            stream.writeInt(wholeSecondsLeft(effect->getTimeLeft()), 32, true);
            ++written;
        }
    }
    stream.endSubObjectWrite();
}

bool Entity::takeStateSnapshot(StateSnapshot& snapshot) const
{
    // Kept field for field with writeState above: a value written there and
    // missing here would leave a changed entity's record unsent.
    static_assert(sizeof(StateSnapshot) == 29 * sizeof(uint32_t), "StateSnapshot has hidden padding");
    snapshot = StateSnapshot();
    snapshot.entryId = getEntryId();
    snapshot.flags = flags;
    snapshot.covenantId = covenantId;
    snapshot.level = position.level;
    snapshot.x = position.x;
    snapshot.y = position.y;
    snapshot.gridLevel = gridPosition.level;
    snapshot.gridX = gridPosition.x;
    snapshot.gridY = gridPosition.y;
    snapshot.attachParent = attachParent;
    snapshot.attachTag = attachTag;
    snapshot.light[0] = lightColor.r;
    snapshot.light[1] = lightColor.g;
    snapshot.light[2] = lightColor.b;
    snapshot.light[3] = lightFalloff;
    snapshot.light[4] = lightOffset.x;
    snapshot.light[5] = lightOffset.y;
    snapshot.model = model;
    snapshot.health = health;
    snapshot.maxHealth = maxHealth;
    snapshot.animation = animation;
    snapshot.playMode = uint32_t(playMode);
    snapshot.animationCounter = animationCounter;
    snapshot.facing = facing;
    snapshot.scale = getScale();
    snapshot.alpha = getAlpha();
    snapshot.surfaceCount = uint32_t(surfaceMask.size());
    snapshot.surfaceBits = getFirstSurfaceBits();
    snapshot.switches = (solid ? 1u : 0u) | (isVendor ? 2u : 0u) | (questEntity ? 4u : 0u);
    const float values[] = {snapshot.x,        snapshot.y,        snapshot.gridX,    snapshot.gridY,
                            snapshot.light[0], snapshot.light[1], snapshot.light[2], snapshot.light[3],
                            snapshot.light[4], snapshot.light[5], snapshot.scale,    snapshot.alpha};
    for (float value : values)
        if (std::isnan(value))
            return false;
    // Shown status effects count down every second: such an entity is
    // recorded anew each round.
    return surfaceMask.size() <= 32 && countShownStatusEffects(sentientObject()) == 0;
}

bool Entity::matchesStateSnapshot(const StateSnapshot& kept) const
{
    // Field for field with takeStateSnapshot above. Floats are compared as
    // their bits, as the snapshots' byte compare does: equal to a value that
    // was a number, a value is one.
    const auto same = [](float value, float held) {
        return std::bit_cast<uint32_t>(value) == std::bit_cast<uint32_t>(held);
    };
    if (kept.flags != flags || kept.health != health || kept.animationCounter != animationCounter ||
        kept.animation != animation || kept.facing != facing || kept.playMode != uint32_t(playMode))
        return false;
    if (kept.level != position.level || !same(position.x, kept.x) || !same(position.y, kept.y) ||
        kept.gridLevel != gridPosition.level || !same(gridPosition.x, kept.gridX) || !same(gridPosition.y, kept.gridY))
        return false;
    if (kept.covenantId != covenantId || kept.attachParent != attachParent || kept.attachTag != attachTag ||
        kept.model != model || kept.maxHealth != maxHealth)
        return false;
    if (!same(lightColor.r, kept.light[0]) || !same(lightColor.g, kept.light[1]) ||
        !same(lightColor.b, kept.light[2]) || !same(lightFalloff, kept.light[3]) ||
        !same(lightOffset.x, kept.light[4]) || !same(lightOffset.y, kept.light[5]))
        return false;
    const uint32_t switches = (solid ? 1u : 0u) | (isVendor ? 2u : 0u) | (questEntity ? 4u : 0u);
    if (kept.switches != switches || kept.surfaceCount != uint32_t(surfaceMask.size()))
        return false;
    if (kept.surfaceBits != getFirstSurfaceBits() || kept.entryId != getEntryId())
        return false;
    if (!same(getScale(), kept.scale) || !same(getAlpha(), kept.alpha))
        return false;
    return countShownStatusEffects(sentientObject()) == 0;
}

void Entity::writeWorldRecord(PackedData& stream)
{
    // An actor between two cells may stand past its level's edge, still in
    // its old level's frame: the file keeps the level it is really on.
    Position place = position;
    place.moveIntoNeighbourLevel();
    writePlace(stream, place, false);
    stream.writeInt(facing);
    stream.writeString(modelFile);
    stream.writeString(getEntryName());
    stream.writeInt(entityNumber);
}

void Entity::readWorldRecord(int version, PackedData& stream, Position& place, int& facingOut, String& modelPath,
                             String& entryName, int& savedNumberOut)
{
    place.level = stream.readInt();
    place.x = stream.readFloat();
    place.y = stream.readFloat();
    facingOut = stream.readInt();
    modelPath = stream.readString();
    entryName = stream.readString();
    savedNumberOut = version > 53 ? stream.readInt() : -1;
}

bool Entity::shouldSave() const
{
    if (dontSave || attachParent != -1 || model == -1 || !getEntry())
        return false;
    return !const_cast<Entity*>(this)->isBeingRemoved();
}

bool Entity::isNetworkRelevantTo(Entity* viewerPlayer) const
{
    if (questEntity)
        return true;
    // A child goes to the clients that see its parent.
    return isSeenBy(viewerPlayer, getAttachParent());
}

bool Entity::isSeenBy(Entity* viewerPlayer, Entity* other)
{
    if (!other)
        return false;
    // Relevance may ask about another entity, whose answer may ask about a
    // further one; nothing forbids a loop: a chain too long answers false.
    constexpr int deepestChain = 16;
    static int chainDepth = 0;
    GameServer* server = GameServer::instance();
    Player* player = Player::cast(viewerPlayer);
    ClientData* client = server && player ? server->findClientByPlayer(player) : nullptr;
    if (!client || chainDepth >= deepestChain)
        return false;
    ++chainDepth;
    const bool seen = server->isEntityInView(client, player, other);
    --chainDepth;
    return seen;
}
