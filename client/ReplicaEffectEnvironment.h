#pragma once
// The effect system's view of the client: it asks the replicas where their
// tags stand, how visible they are and what they link, and the front end
// which entity is the local player's.

#include "render/EffectSystem.h"

class EntityClient;

class ReplicaEffectEnvironment : public EffectEnvironment {
public:
    // Installs one into the effect system (when it exists) for the program's run.
    static void install();

    EffectEntity* getCarrier(EffectEntity* entity) override;
    void getTagTransform(EffectEntity* entity, int tagIndex, Position3& position, Matrix3x3& orientation) override;
    int getTagIndex(EffectEntity* entity, const String& tagName) override;
    int getAttachmentTagIndex(EffectEntity* entity, EquipedLocation slot, const String& tagName) override;
    void getAttachmentTagTransform(EffectEntity* entity, EquipedLocation slot, int tagIndex, Position3& position,
                                   Matrix3x3& orientation) override;
    float getAlpha(EffectEntity* entity) override;
    bool isDead(EffectEntity* entity) override;
    bool isHidden(EffectEntity* entity) override;
    bool getLinks(EffectEntity* entity, EffectLinks& links) override;
    bool isPlayerTableCopy(EffectEntity* entity) override;
    EffectEntity* getEntity(int number) override;
    EffectEntity* findAttachedEntity(EffectEntity* entity, int tagIndex) override;
    float getWeatherIntensity() override;
    Vector2 getWeatherWind() override;
    bool isWinter() override;
    Color getItemRarityColor(EffectEntity* entity) override;
    Color getCovenantColor(EffectEntity* entity) override;

    static EntityClient* replica(EffectEntity* entity);
};
