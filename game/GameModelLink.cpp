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
    // The tick asks about the same few models thousands of times, so the
    // model behind a handle is kept with the record's generation: the
    // manager's change serial says at once that nothing changed, and the
    // generation which records did.
    const ModelResource* model(int handle) const
    {
        ResourceManager* manager = ResourceManager::instance();
        if (!manager || handle < 0)
            return nullptr;
        const uint64_t serial = manager->getChangeSerial();
        KeptModel* kept = handle < int(keptModels.size()) ? &keptModels[size_t(handle)] : nullptr;
        if (kept && kept->serial == serial)
            return kept->model;
        const uint64_t generation = manager->getGeneration(handle);
        if (generation == 0)
            return nullptr;
        if (kept && kept->generation == generation) {
            kept->serial = serial;
            return kept->model;
        }
        bool keep = true;
        const ModelResource* found = lookUp(manager, handle, keep);
        if (keep) {
            if (!kept) {
                keptModels.resize(size_t(handle) + 1);
                kept = &keptModels[size_t(handle)];
            }
            // Read before the look-up: a change during it shows as stale next time.
            kept->serial = serial;
            kept->generation = generation;
            kept->model = found;
        }
        return found;
    }

    // `keep` false when the answer may change with no new generation (the
    // record had nothing loaded to answer from).
    static const ModelResource* lookUp(ResourceManager* manager, int handle, bool& keep)
    {
        if (handle >= manager->getRecordCount())
            return nullptr;
        if (!FileSystem::hasExtension(manager->getResourceNameByIndex(handle), "mdl"))
            return nullptr;
        const auto* found = dynamic_cast<const ModelResource*>(manager->getResourceByIndex(handle));
        keep = found != nullptr;
        return found;
    }

    struct KeptModel {
        uint64_t serial = 0;
        uint64_t generation = 0;
        const ModelResource* model = nullptr;
    };
    mutable Array<KeptModel> keptModels;

    mutable AnimationInfo info;
};

ModelLink modelLink;

}

ModelCatalog* Game::getModelLink()
{
    return &modelLink;
}
