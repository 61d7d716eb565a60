#pragma once
// Tile objects' collision read from the model files: the server installs one
// of these so that scenery standing on tiles blocks movement and sight. The
// models load through the resource manager, with no display.

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "world/CollisionGrid.h"

class ModelResource;

class ModelFileCollision : public ModelCollisionSource {
public:
    bool getRotatedGrid(const String& model, int facing, Grid& out) const override;
    bool blocksCellRotated(const String& model, int u, int v, int facing) const override;
    bool namesObjectType(const String& model) const override;

    // Drops every model it holds (models were reloaded, or the resources go).
    void clear() { models_.clear(); }

private:
    // Null for a name that is not a model file of the asset folder.
    const ModelResource* find(const String& model) const;

    // Keyed by the lower-case name; a handle of -1 remembers a name that is no model.
    mutable AssociativeUniqueMap<String, ResourceHandle> models_;
};
