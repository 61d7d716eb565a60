/*
 * Answers questions about a tile object's collision, sight blocking and object type from the model
 * file of that name. The public queries share one lookup, which loads a model on first request and
 * keeps its handle, so a repeated name needs no further file check. A name without a model makes
 * each query return false.
 */
#include "world/ModelCollisionFiles.h"

#include "foundation/FileSystem.h"
#include "render/model/ModelResource.h"

const ModelResource* ModelFileCollision::find(const String& model) const
{
    // Spellings that differ only in case share one entry; the file check and the load use the name
    // as first given.
    String key = model;
    key.toLower();
    auto found = models_.find(key);
    if (found == models_.end()) {
        ResourceHandle handle;
        // Asking for a record that never loads would end the program: only existing model files are loaded.
        FileSystem* files = FileSystem::instance();
        if (files && FileSystem::hasExtension(model, "mdl") && files->fileExists(model, DirAssets))
            handle.loadResource(model);
        found = models_.emplace(key, handle).first;
    }
    return found->second.isValid() ? dynamic_cast<const ModelResource*>(found->second.getResource()) : nullptr;
}

bool ModelFileCollision::getRotatedGrid(const String& model, int facing, Grid& out) const
{
    const ModelResource* found = find(model);
    // On false, out is left as the caller passed it.
    if (!found)
        return false;
    out.width = found->getRotatedCollisionWidth(facing);
    out.height = found->getRotatedCollisionHeight(facing);
    out.offsetX = found->getRotatedCollisionOffsetX(facing);
    out.offsetY = found->getRotatedCollisionOffsetY(facing);
    out.blocksSight = found->getSettings().blocksSight;
    out.onMap = found->getMapShaderHandle().isValid() || found->getSettings().useDefaultMapShader;
    return true;
}

bool ModelFileCollision::blocksCellRotated(const String& model, int u, int v, int facing) const
{
    const ModelResource* found = find(model);
    return found && found->blocksCellRotated(u, v, facing);
}

bool ModelFileCollision::namesObjectType(const String& model) const
{
    const ModelResource* found = find(model);
    return found && !found->getSettings().objectType.empty();
}
