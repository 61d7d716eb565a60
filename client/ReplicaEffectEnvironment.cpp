// The effect system's questions answered from the entity replicas.

#include "client/ReplicaEffectEnvironment.h"

#include <memory>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"

// Answers the effect system by casting the entity it asks about to a client replica and reading
// the answer from that, or from the game client and the rules for weather and colours. When the
// cast fails or a system is not there, each question has a neutral answer or goes to the base
// class. One environment is created on the first call and kept until the program ends, because the
// effect system is handed only a plain pointer to it. If no effect system exists yet nothing is
// registered, so install has to be called again once there is one.
void ReplicaEffectEnvironment::install()
{
    static std::unique_ptr<ReplicaEffectEnvironment> environment;
    if (!environment)
        environment = std::make_unique<ReplicaEffectEnvironment>();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->setEnvironment(environment.get());
}

// Gives null for a null entity and for one that is not a client replica, so callers test the
// result before use.
EntityClient* ReplicaEffectEnvironment::replica(EffectEntity* entity)
{
    return dynamic_cast<EntityClient*>(entity);
}

EffectEntity* ReplicaEffectEnvironment::getCarrier(EffectEntity* entity)
{
    EntityClient* client = replica(entity);
    return client ? client->getParent() : nullptr;
}

// An entity that is no replica gets the base class's transform, so both outputs are left to that
// default.
void ReplicaEffectEnvironment::getTagTransform(EffectEntity* entity, int tagIndex, Position3& position,
                                               Matrix3x3& orientation)
{
    if (EntityClient* client = replica(entity))
        client->getTagTransform(tagIndex, position, orientation);
    else
        EffectEnvironment::getTagTransform(entity, tagIndex, position, orientation);
}

// Returns -1 when there is no replica, no model or an empty name; an empty name is never looked up
// in the model.
int ReplicaEffectEnvironment::getTagIndex(EffectEntity* entity, const String& tagName)
{
    EntityClient* client = replica(entity);
    const ModelResource* model = client ? client->getModelResource() : nullptr;
    return model && !tagName.empty() ? model->findBoneOrTag(tagName) : -1;
}

int ReplicaEffectEnvironment::getAttachmentTagIndex(EffectEntity* entity, EquipedLocation slot, const String& tagName)
{
    EntityClient* client = replica(entity);
    return client ? client->getAttachmentTagIndex(int(slot), tagName) : -1;
}

void ReplicaEffectEnvironment::getAttachmentTagTransform(EffectEntity* entity, EquipedLocation slot, int tagIndex,
                                                         Position3& position, Matrix3x3& orientation)
{
    if (EntityClient* client = replica(entity))
        client->getAttachmentTagTransform(int(slot), tagIndex, position, orientation);
    else
        EffectEnvironment::getAttachmentTagTransform(entity, slot, tagIndex, position, orientation);
}

// Anything that is not a replica counts as fully opaque.
float ReplicaEffectEnvironment::getAlpha(EffectEntity* entity)
{
    EntityClient* client = replica(entity);
    return client ? client->getAlpha() : 1.0f;
}

// An entity that is no replica counts as alive here and as visible in isHidden, so its effects are
// not held back by either answer.
bool ReplicaEffectEnvironment::isDead(EffectEntity* entity)
{
    EntityClient* client = replica(entity);
    return client && client->isDead();
}

bool ReplicaEffectEnvironment::isHidden(EffectEntity* entity)
{
    EntityClient* client = replica(entity);
    return client && client->isHidden();
}

// Fills in both ends only while the link is active; on false the caller's links are left
// untouched.
bool ReplicaEffectEnvironment::getLinks(EffectEntity* entity, EffectLinks& links)
{
    EntityClient* client = replica(entity);
    if (!client || !client->linkActive)
        return false;
    client->getFirstLink(links.firstEntity, links.firstTag);
    client->getSecondLink(links.secondEntity, links.secondTag);
    return true;
}

bool ReplicaEffectEnvironment::isPlayerTableCopy(EffectEntity* entity)
{
    // The local player is drawn through its own replica; the entity table's copy of it starts nothing.
    ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerClient* player = front ? front->getPlayer() : nullptr;
    EntityClient* client = replica(entity);
    // True only for the table's replica of the local player, not for the player object itself,
    // which would otherwise lose its effects too.
    return client && player && client != player && client == player->getServerEntity();
}

EffectEntity* ReplicaEffectEnvironment::getEntity(int number)
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    // The local player's number gives the player object and not the table's copy, in step with
    // isPlayerTableCopy. Other numbers go to the table.
    if (front && front->getPlayer() && number >= 0 && number == front->getPlayerEntnum())
        return front->getPlayer();
    GameClient* game = GameClient::instance();
    return game ? game->getEntity(number) : nullptr;
}

EffectEntity* ReplicaEffectEnvironment::findAttachedEntity(EffectEntity* entity, int tagIndex)
{
    EntityClient* client = replica(entity);
    GameClient* game = GameClient::instance();
    if (!client || !game)
        return nullptr;
    // Goes through the whole entity table on each call and returns the lowest-numbered entity that
    // has this one as parent on the same tag; when several share the tag, the later ones are not
    // seen.
    for (int number = 0; number < GameClient::maxEntities; ++number) {
        EntityClient* other = game->getEntity(number);
        if (other && other != client && other->getParent() == client && other->attachTag == tagIndex)
            return other;
    }
    return nullptr;
}

float ReplicaEffectEnvironment::getWeatherIntensity()
{
    const GameClient* game = GameClient::instance();
    return game ? game->getWeatherIntensity() : 0.0f;
}

Vector2 ReplicaEffectEnvironment::getWeatherWind()
{
    const GameClient* game = GameClient::instance();
    return game ? game->getWeatherWind() : Vector2();
}

bool ReplicaEffectEnvironment::isWinter()
{
    const GameClient* game = GameClient::instance();
    return game && game->isWinter();
}

// Color(0) stands for no colour: it is returned when a system is absent and also when the rules
// give the rarity no colour type, so callers cannot tell the two apart.
Color ReplicaEffectEnvironment::getItemRarityColor(EffectEntity* entity)
{
    const EntityClient* client = replica(entity);
    const GameRules* rules = GameRules::instance();
    const ColorSystem* colors = ColorSystem::instance();
    if (!client || !rules || !colors)
        return Color(0);
    const ColorType type = rules->getItemRarityColorType(ItemRarity(client->itemRarity));
    return type == ColorType::None ? Color(0) : colors->getColor(type);
}

// The colour comes from the covenant's own colour type; an entity whose covenant is not found gets
// Color(0), as with the rarity colour.
Color ReplicaEffectEnvironment::getCovenantColor(EffectEntity* entity)
{
    const EntityClient* client = replica(entity);
    GameClient* game = GameClient::instance();
    const CovenantClient* covenant = client && game ? game->getCovenant(client->covenantId, false) : nullptr;
    const ColorSystem* colors = ColorSystem::instance();
    return covenant && colors ? colors->getColor(covenant->getColor()) : Color(0);
}
