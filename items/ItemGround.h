#pragma once
// An item lying in the world: an entity that holds it, falls and idles,
// expires after the item's time on the ground, travels to clients with a
// small kind record and is saved with its level.

#include "entities/Entity.h"
#include "foundation/SafePtr.h"

class ItemBase;

class ItemGround : public Entity {
public:
    ItemGround();
    ~ItemGround() override;

    // Puts the item near the position. Null (the item stays the caller's)
    // when no spot is found or the entity table is full; with keep, a full
    // table still gives the entity back, not added.
    static ItemGround* create(const Position& position, ItemBase* item, bool noExpiry, bool wide, bool fall, bool keep);

    void think(float seconds) override;
    void writeKindData(PackedData& stream, Entity* viewer) override;
    bool writesKindData() const override { return true; }
    // A lying item is never purged to make room.
    bool canPurge() const override { return false; }
    bool shouldSave() const override;
    void writeWorldData(PackedData& stream) override;
    void readWorldData(int version, PackedData& stream) override;
    static constexpr NetworkObjectType ownKind = NetworkObjectType::ItemGround;
    NetworkObjectType kind() const override { return ownKind; }
    static ItemGround* cast(Entity* entity) { return kindCast<ItemGround>(entity); }

    ItemBase* getItem() const { return item; }
    // Hands the item over: the ground entity forgets it.
    ItemBase* takeItem();
    // The entity only shows an item another object owns and never deletes it.
    void setReleased(bool value) { released = value; }
    void fadeOut();
    bool isLanded() const;
    void playFall();
    DatabaseEntry* getLinkedEntry() const;
    void setSpecificPlayer(Entity* player) override { specificPlayer = player; }
    Entity* getSpecificPlayer() const override { return specificPlayer.get(); }
    float getLife() const { return life; }

private:
    ItemBase* item = nullptr;
    bool released = false;
    bool fading = false;
    float life = 0.0f;
    SafePtr<Entity> specificPlayer;
};
