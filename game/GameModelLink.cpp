// Animation data for the server's entities from the model files, read
// through the resource manager with no display: the record behind a model
// handle answers frame counts, rates, markers and sight blocking.

#include "game/Game.h"

#include "foundation/FileSystem.h"
#include "foundation/ResourceManager.h"
#include "render/model/ModelResource.h"

namespace {

class ModelLink : public ModelCatalog {
public:
    // Model files are small: asking waits for the loader when it has not got to the model yet.
    bool isLoaded(int handle) const override { return model(handle) != nullptr; }
    int getAnimationCount(int handle) const override
    {
        const ModelResource* found = model(handle);
        return found ? found->getNumAnimations() : 0;
    }
    const AnimationInfo* getAnimation(int handle, int index) const override
    {
        const ModelResource* found = model(handle);
        const Animation* animation = found ? found->getAnimation(index) : nullptr;
        if (!animation)
            return nullptr;
        // The answer lives until the next question of this link.
        info.name = animation->name;
        info.numFrames = animation->getNumFrames();
        info.fps = animation->getFps();
        info.matchMoveSpeed = animation->matchMoveSpeed;
        info.matchAttackSpeed = animation->matchAttackSpeed;
        info.matchSkillSpeed = animation->matchSkillSpeed;
        info.moveSpeed = animation->getMoveSpeed();
        return &info;
    }
    int findRandomAnimation(int handle, const String& name) const override
    {
        const ModelResource* found = model(handle);
        return found ? found->findRandomAnimation(name) : -1;
    }
    int findBoneOrTag(int handle, const String& name) const override
    {
        const ModelResource* found = model(handle);
        return found ? found->findBoneOrTag(name) : -1;
    }
    bool blocksSight(int handle) const override
    {
        const ModelResource* found = model(handle);
        return found && found->getSettings().blocksSight;
    }
    bool isDetailModel(int handle) const override
    {
        const ModelResource* found = model(handle);
        return found && found->getSettings().detailModel;
    }
    int findCommandFrame(int handle, int animation, const String& marker) const override
    {
        const ModelResource* found = model(handle);
        const Animation* record = found ? found->getAnimation(animation) : nullptr;
        return record ? record->findCommandFrame(marker) : 0;
    }
    float getCommandTime(int handle, int animation, const String& marker, float fps) const override
    {
        const ModelResource* found = model(handle);
        const Animation* record = found ? found->getAnimation(animation) : nullptr;
        return record ? record->getCommandTime(marker, fps) : 0.0f;
    }

private:
    // A handle number names a resource record. Entities load only model
    // files that exist (asking for a missing record ends the program).
    static const ModelResource* model(int handle)
    {
        ResourceManager* manager = ResourceManager::instance();
        if (!manager || handle < 0 || handle >= manager->getRecordCount())
            return nullptr;
        if (!FileSystem::hasExtension(manager->getResourceNameByIndex(handle), "mdl"))
            return nullptr;
        return dynamic_cast<const ModelResource*>(manager->getResourceByIndex(handle));
    }

    mutable AnimationInfo info;
};

ModelLink modelLink;

}

ModelCatalog* Game::getModelLink() { return &modelLink; }
