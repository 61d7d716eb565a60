/*
 * Keeps one shared ModelProcessors object that tells the resource manager how to load the files of
 * a model and passes shader requests on to the renderer's lookup. The object must be created
 * before registration, because registerModelProcessors does nothing without it. The lookup may be
 * installed later, and until then getShader releases the handle it is given.
 */
#include "render/model/ModelProcessors.h"

#include "render/model/ModelResource.h"

ModelProcessors* ModelProcessors::instance_ = nullptr;

namespace {

constexpr int graphicsMemory = 3;

// A missing skeleton, mesh, tag list, skin or model leaves its handle
// without a resource (the manager has logged it); only animations have a
// stand-in.
Resource* noResource(const String& /*fileName*/)
{
    return nullptr;
}

}

void ModelProcessors::create()
{
    if (!instance_)
        instance_ = new ModelProcessors();
}

void ModelProcessors::destroy()
{
    delete instance_;
    // Cleared so that instance() answers null again and a later create() makes a new object.
    instance_ = nullptr;
}

void ModelProcessors::registerProcessors()
{
    ResourceManager* manager = ResourceManager::instance();
    if (!manager)
        return;
    manager->addFileProcessor("mdl", ModelResource::load, noResource, graphicsMemory, true, "", true, nullptr);
    manager->addFileProcessor("mds", SkeletonResource::load, noResource, graphicsMemory, true, "", true, nullptr);
    manager->addFileProcessor("mdm", MeshResource::load, noResource, graphicsMemory, true, "", true, nullptr);
    manager->addFileProcessor("mda", AnimationResource::load, AnimationResource::makeEmpty, graphicsMemory, true, "",
                              true, nullptr);
    manager->addFileProcessor("tag", TagsResource::load, noResource, graphicsMemory, true, "", true, nullptr);
    manager->addFileProcessor("skn", Skin::load, noResource, graphicsMemory, true, "", true, nullptr);
}

void ModelProcessors::getShader(const String& name, ResourceHandle& handle, int kind)
{
    // Read once into a local, so the test and the call below use the same pointer even if the
    // lookup is changed on another thread in between.
    ShaderLookup lookup = instance_ ? instance_->shaderLookup_.load() : nullptr;
    if (name.empty() || !lookup) {
        handle.release();
        return;
    }
    lookup(name, handle, kind);
}

void createModelProcessors()
{
    ModelProcessors::create();
}

void destroyModelProcessors()
{
    ModelProcessors::destroy();
}

void registerModelProcessors()
{
    if (ModelProcessors* processors = ModelProcessors::instance())
        processors->registerProcessors();
}
