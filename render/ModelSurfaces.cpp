/*
 * Queues the surfaces of placed models and later skins them into the vertex batch. For each
 * placement addModel hands out a model index and addModelSurface picks a shader and fills a pooled
 * ModelRenderSurface for the queue. When that surface is drawn, it calls back into
 * drawModelSurface, which has fillBones compute the pose once per model index and skinMeshSurface
 * append the vertices, or replays geometry stored in the model. Bones, model indices and pooled
 * surfaces last until clear, so the surfaces queued before a clear must be drawn before it.
 */
#include "render/ModelSurfaces.h"

#include <algorithm>
#include <cmath>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"

namespace {

// Model passes: 0 normal, 1 and 2 the two passes of a translucent model, 3 advanced shadow.
constexpr int normalPass = 0;
constexpr int translucentFirstPass = 1;
constexpr int translucentSecondPass = 2;
constexpr int advancedShadowPass = 3;
constexpr int advancedShadowType = 4;
constexpr int projectedShadowType = 3;
// Projected shadows keep at most half of a mesh's vertices.
constexpr float shadowDetail = 0.5f;

String fileNameOf(const Resource* resource)
{
    if (!resource || !ResourceManager::instance())
        return String();
    return FileSystem::stripPath(ResourceManager::instance()->getNameOfResource(resource));
}

Shader* shaderOf(const ResourceHandle& handle)
{
    return handle.isValid() ? dynamic_cast<Shader*>(handle.getResource()) : nullptr;
}

// The row vector v times m.
Vector3 rowTimes(const Vector3& v, const Matrix3x3& m)
{
    return m.transposeMultiply(v);
}

}

// ---- the surface ----

void ModelRenderSurface::start(SurfaceBatch& batch)
{
    // Loads the model's own view first, then sets the batch's lighting as place does.
    owner->environment().loadModelView(position, rotation, shadow, shadowLight);
    place(batch);
}

void ModelRenderSurface::place(SurfaceBatch& batch)
{
    // The skinned vertices are in the model's own space: the lights are
    // sampled where the model stands, turned as it is turned.
    batch.setLightingOrigin(owner->environment().toRenderVector(position));
    // The transpose of a pure rotation is its inverse; it is made on a copy, since the surface's
    // own rotation is still needed as it stands.
    Matrix3x3 toWorld = rotation;
    toWorld.transpose();
    batch.setRotation(toWorld);
}

// Only a solid, plain surface qualifies. Alpha must be exactly 1, and the skeleton display rules
// joining out because drawSkeleton gives its lines in the model's own space.
bool ModelRenderSurface::canJoin() const
{
    return !shadow && pass == normalPass && alpha == 1.0f && !owner->settings.showSkel;
}

bool ModelRenderSurface::shouldCull()
{
    if (alpha <= 0.0f)
        return true;
    return owner->environment().shouldCullModel(model, position, animation, framePosition, scale, rotation);
}

void ModelRenderSurface::draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader)
{
    owner->drawModelSurface(batch, entity, model, animation, framePosition, scale, meshSurface, modelIndex, withNormals,
                            batchShader, blendAnimation, blendFrame);
}

// ---- skinning ----

int detailVertexCount(int vertexCount, float detail, float maxDetail)
{
    if (vertexCount <= 0)
        return 0;
    // The smaller of the two details wins, and a value that is not finite counts as full detail.
    // The result is rounded up and kept between 1 and the vertex count: 3 vertices at 0.5 give 2,
    // and a detail of 0 still gives 1.
    float d = std::min(maxDetail, detail);
    if (!std::isfinite(d))
        d = 1.0f;
    const double wanted = std::ceil(double(d) * vertexCount);
    return int(std::clamp(wanted, 1.0, double(vertexCount)));
}

// Appends one surface to the batch, keeping its first vertexCount vertices. The bones must cover
// each bone index the mesh names, which isDrawable checks beforehand. A count below the total
// needs the surface's collapse table; the caller lowers it only where there is one.
void skinMeshSurface(const MeshResource& mesh, const MeshSurface& surface, const BoneCache* bones, int vertexCount,
                     bool withNormals, float scale, SurfaceBatch& batch, Array<int>& vertexMap)
{
    const int total = surface.numVerts;
    const int count = std::clamp(vertexCount, 0, total);
    // Taken before the vertices are added: with 100 vertices in the batch, a triangle 0, 1, 2 is
    // written as 100, 101, 102.
    const int32_t base = int32_t(batch.getPositions().size());
    Array<int32_t>& indices = batch.getIndices();
    const int32_t* triangles = surface.triangles;

    if (count == total) {
        const size_t first = indices.size();
        indices.resize(first + size_t(surface.numTris) * 3);
        int32_t* out = indices.data() + first;
        for (int i = 0; i < surface.numTris * 3; ++i)
            out[i] = triangles[i] + base;
    } else {
        // Each dropped vertex folds into a lower one, so one pass up the
        // table maps every vertex onto a kept one.
        vertexMap.resize(size_t(total));
        for (int j = 0; j < count; ++j)
            vertexMap[size_t(j)] = j;
        // The order matters, because each entry reads one already settled. With 3 of 5 vertices
        // kept, collapse[3] = 1 and collapse[4] = 3, vertex 3 maps to 1, and vertex 4 follows it
        // to 1.
        for (int j = count; j < total; ++j)
            vertexMap[size_t(j)] = vertexMap[size_t(surface.collapse[j])];
        for (int t = 0; t < surface.numTris; ++t) {
            const int a = vertexMap[size_t(triangles[t * 3])];
            const int b = vertexMap[size_t(triangles[t * 3 + 1])];
            const int c = vertexMap[size_t(triangles[t * 3 + 2])];
            // A triangle with two corners folded together has no area and is left out. In the same
            // example 2, 3, 4 becomes 2, 1, 1 and goes, while 0, 2, 4 becomes 0, 2, 1 and stays.
            if (a == b || b == c || a == c)
                continue;
            indices.push_back(a + base);
            indices.push_back(b + base);
            indices.push_back(c + base);
        }
    }

    const size_t first = batch.growVertices(size_t(count));
    Array<Vector3>& positions = batch.getPositions();
    Array<TexCoords>& texCoords = batch.getTexCoords();
    Array<Vector3>& normals = batch.getNormals();
    // Normals share their index with positions. If earlier surfaces were added without normals,
    // this also fills their gap, so the new ones land in the right places.
    if (withNormals)
        normals.resize(positions.size());
    const MeshWeightRecord* weights = mesh.getWeights();
    for (int j = 0; j < count; ++j) {
        const MeshVertexRecord& vertex = surface.vertices[j];
        Vector3 position;
        // Each weight holds the vertex's place relative to one bone; the posed places are averaged
        // by weight. Two bones that put it at x = 10 and x = 20 with weights of 0.5 give 15.
        for (int w = 0; w < vertex.weightCount; ++w) {
            const MeshWeightRecord& weight = weights[vertex.firstWeight + w];
            const BoneCache& bone = bones[weight.bone];
            const Vector3 offset(weight.offset[0], weight.offset[1], weight.offset[2]);
            position += (rowTimes(offset, bone.matrix) + bone.position) * weight.weight;
        }
        if (scale != 1.0f)
            position *= scale;
        positions[first + size_t(j)] = position;
        texCoords[first + size_t(j)] = {vertex.u, vertex.v};
        if (withNormals) {
            Vector3 normal(vertex.normal[0], vertex.normal[1], vertex.normal[2]);
            // The normal turns with the vertex's first bone alone, not with a blend of them.
            if (vertex.weightCount > 0)
                normal = rowTimes(normal, bones[weights[vertex.firstWeight].bone].matrix);
            normal.normalize();
            normals[first + size_t(j)] = normal;
        }
    }
}

// ---- queuing ----

ModelDrawing::ModelDrawing(RenderSurfaceQueue& queue, ModelDrawingEnvironment& environment)
    : queue_(queue), environment_(environment)
{
    // A frame's poses for a town crowd (about a hundred models of forty
    // bones; 256 KB), so that a busier frame than any before does not grow
    // the cache while drawing.
    constexpr size_t bonesRoom = 4096;
    boneCache_.reserve(bonesRoom);
}

// The pool's surfaces stay allocated and are handed out again from the first, so a pointer queued
// earlier would soon show another model's data. Model indices start again from 0 as well.
void ModelDrawing::clear()
{
    boneCache_.clear();
    modelBones_.clear();
    poolUsed_ = 0;
}

// The text itself is the key, so each different message is logged once, and clear does not reset
// that. It goes through %s because a file name may hold a percent sign.
void ModelDrawing::logOnce(const String& text)
{
    if (logged_.insert(text).second)
        logError("%s", text.c_str());
}

// Bone indices count from 0, so a skeleton of 40 bones allows a highest index of 39; a greater one
// would read past the model's bones in the cache.
bool ModelDrawing::isDrawable(ModelResource* model)
{
    const SkeletonResource* skeleton = model->getSkeleton();
    const MeshResource* mesh = model->getMesh();
    if (!skeleton || !mesh)
        return false;
    if (mesh->getMaxBoneIndex() >= skeleton->getNumBones()) {
        logOnce("Model " + fileNameOf(model) + " names bones its skeleton lacks; it is not drawn\n");
        return false;
    }
    return true;
}

// Queues the unmasked surfaces of a model and returns the index they share, or -1 when the model
// is not drawn. The placement is copied, so the height offset does not change the caller's.
int ModelDrawing::addModel(const ModelPlacement& placement)
{
    ModelResource* model = placement.model;
    if (placement.alpha <= 0.0f || !model)
        return -1;
    if (model->getSettings().detailModel && !settings.detailModels)
        return -1;
    if (!isDrawable(model))
        return -1;
    ModelPlacement raised = placement;
    raised.position.z += model->getSettings().zOffset;

    const int modelIndex = modelBones_.count();
    const int surfaces = model->getMesh()->getNumSurfaces();
    for (int i = 0; i < surfaces; ++i) {
        const Array<bool>* mask = placement.surfaceMask;
        // Surfaces beyond the end of a short mask are drawn.
        if (mask && i < mask->count() && !(*mask)[size_t(i)])
            continue;
        // A shadow takes the normal pass whatever its alpha. A model with alpha 0.5 gets the two
        // translucent passes instead, and the allPasses setting queues all three for either kind
        // of body.
        const bool opaque = placement.alpha >= 1.0f || placement.shadow;
        if (opaque || settings.allPasses)
            addModelSurface(raised, i, modelIndex, normalPass);
        if (!placement.shadow && (!opaque || settings.allPasses)) {
            addModelSurface(raised, i, modelIndex, translucentFirstPass);
            addModelSurface(raised, i, modelIndex, translucentSecondPass);
        }
    }
    // Reserves the entry for the index just used; -1 means that its pose is not computed yet.
    modelBones_.push_back(-1);
    return modelIndex;
}

void ModelDrawing::addModelSurface(const ModelPlacement& placement, int meshSurface, int modelIndex, int pass)
{
    ModelResource* model = placement.model;
    if (!model || !model->getSkeleton())
        return;
    const MeshResource* mesh = model->getMesh();
    const MeshSurface* surface = mesh ? mesh->getSurface(meshSurface) : nullptr;
    if (!surface)
        return;

    // The placement's skin comes first and the model's own skin fills in where that names no
    // usable shader. A surface with neither is not drawn, even under an override, since the
    // override only replaces a shader that was found.
    Shader* shader = placement.skin ? shaderOf(placement.skin->getSurfaceShader(surface->id)) : nullptr;
    if (!shader)
        if (Skin* own = model->getSkin())
            shader = shaderOf(own->getSurfaceShader(surface->id));
    if (!shader)
        return;
    if (placement.shaderOverride)
        shader = placement.shaderOverride;

    if (placement.shadow) {
        if (!model->getSettings().allowShadows)
            return;
        // For a shader that is not opaque, the advanced type queues a second surface with the
        // body's shader ahead of the shadow. That call has shadow turned off, so it skips this
        // block and goes no deeper.
        const bool advanced = pass != advancedShadowPass && settings.shadowType == advancedShadowType &&
                              shader->sort != SortType::Opaque && model->getSettings().allowAdvancedShadows;
        if (advanced)
            addModelSurface(
                [&] {
                    ModelPlacement own = placement;
                    own.shadow = false;
                    own.shaderOverride = shader;
                    return own;
                }(),
                meshSurface, modelIndex, advancedShadowPass);
        shader = advanced ? settings.projectedShadowTransparentShader : settings.projectedShadowShader;
        if (!shader)
            return;
    }
    if (shader->highlightsSurface && placement.skin && !placement.skin->isSurfaceHighlightable(surface->id))
        return;

    // The pool holds pointers, so its growth does not move the surfaces the queue already refers
    // to. A reused surface still has its last values, so a field added to the type has to be
    // assigned below as well.
    if (poolUsed_ == pool_.size())
        pool_.push_back(std::make_unique<ModelRenderSurface>());
    ModelRenderSurface* out = pool_[poolUsed_++].get();
    out->model = model;
    out->skin = placement.skin;
    out->animation = placement.animation;
    out->framePosition = placement.framePosition;
    out->blendAnimation = placement.blendAnimation;
    out->blendFrame = placement.blendFrame;
    out->position = placement.position;
    // The offset is turned by the facing and shifts the model only across the ground; the height
    // was settled in addModel.
    if (placement.applyOffset) {
        const Vector2 offset = model->getRotatedOffset(placement.facing);
        out->position.x += offset.x;
        out->position.y += offset.y;
    }
    out->rotation = placement.rotation;
    out->facing = placement.facing;
    out->scale = placement.scale;
    out->meshSurface = meshSurface;
    out->modelIndex = modelIndex;
    out->shadow = placement.shadow;
    out->shadowLight = placement.shadowLight;
    out->entity = placement.entity;
    out->owner = this;
    out->fullyLit = placement.fullyLit;
    queue_.addSurface(out, shader, modelIndex, placement.alpha, pass);
    // Sorts the extra surface with the shadow setup instead of by the class of the body shader it
    // carries.
    if (pass == advancedShadowPass) {
        const SortKey key = makeSortKey(int32_t(SortType::ShadowSetup), shader->index, modelIndex, placement.alpha,
                                        pass);
        out->sortKey = key.key;
        out->sortType = key.sortType;
    } else if (placement.shaderOverride && (pass == translucentFirstPass || pass == translucentSecondPass)) {
        // An overlay (a hover outline, a glow, an effect's shader) on a faded
        // model is drawn over it, as on a solid one: among the faded models,
        // after the body queued before it. Sorted by its own shader's class
        // it went before the faded body, which then covered it, wholly so
        // as a fade-in neared its end.
        const SortKey key = makeSortKey(int32_t(SortType::AdvancedTransparent), shader->index, modelIndex,
                                        placement.alpha, pass);
        out->sortKey = key.key;
        out->sortType = key.sortType;
    }
}

// ---- drawing ----

bool ModelDrawing::fillBones(ModelResource* model, int animation, float framePosition, int blendAnimation,
                             float blendFrame, int modelIndex)
{
    if (modelIndex < 0 || modelIndex >= modelBones_.count())
        return false;
    // The pose is shared by the model's surfaces: the first one drawn computes it and the others
    // find it here. After a failed computePose the entry stays -1, so the next surface tries
    // again.
    if (modelBones_[size_t(modelIndex)] >= 0)
        return true;
    // The first frame of a new animation blends from where the last one was.
    if (!model->computePose(animation, framePosition, blendAnimation, blendFrame, pose_))
        return false;
    // The start is kept as an index, not a pointer, because later models may make the cache move.
    // Two models of 40 bones start at 0 and 40.
    const int first = boneCache_.count();
    boneCache_.resize(boneCache_.size() + pose_.size());
    for (size_t i = 0; i < pose_.size(); ++i) {
        BoneCache& bone = boneCache_[size_t(first) + i];
        bone.position = pose_[i].position;
        bone.rotation = pose_[i].rotation;
        bone.matrix.setFromQuaternion(bone.rotation);
    }
    modelBones_[size_t(modelIndex)] = first;
    return true;
}

// Appends the stored geometry without bones or skinning. The stored indices count from 0 and are
// shifted to where the batch now ends.
void ModelDrawing::replayCache(SurfaceBatch& batch, const ModelResource& model, bool withNormals)
{
    const ModelGeometryCache& cache = model.getGeometryCache();
    const int32_t base = int32_t(batch.getPositions().size());
    for (int32_t index : cache.indices)
        batch.getIndices().push_back(index + base);
    const size_t first = batch.growVertices(cache.positions.size());
    for (size_t i = 0; i < cache.positions.size(); ++i) {
        batch.getPositions()[first + i] = cache.positions[i];
        batch.getTexCoords()[first + i] = {cache.texCoords[i].x, cache.texCoords[i].y};
    }
    if (withNormals) {
        Array<Vector3>& normals = batch.getNormals();
        // Brings the normals to exactly the number of earlier vertices, so that those appended
        // next line up with the new positions.
        normals.resize(first);
        normals.insert(normals.end(), cache.normals.begin(), cache.normals.end());
    }
}

// Copies what was just appended, from the two starts noted before skinning, into the model's
// cache. The vertex start is taken off the indices, so 100, 101, 102 is kept as 0, 1, 2. The
// normals must have been written for these vertices.
void ModelDrawing::storeCache(SurfaceBatch& batch, const ModelResource& model, size_t firstVertex, size_t firstIndex)
{
    ModelGeometryCache& cache = model.getGeometryCache();
    const Array<int32_t>& indices = batch.getIndices();
    const size_t count = batch.getPositions().size() - firstVertex;
    cache.indices.assign(indices.begin() + long(firstIndex), indices.end());
    for (int32_t& index : cache.indices)
        index -= int32_t(firstVertex);
    cache.positions.assign(batch.getPositions().begin() + long(firstVertex), batch.getPositions().end());
    cache.normals.assign(batch.getNormals().begin() + long(firstVertex), batch.getNormals().end());
    cache.texCoords.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const TexCoords& coords = batch.getTexCoords()[firstVertex + i];
        cache.texCoords[i] = Vector2(coords.u, coords.v);
    }
}

void ModelDrawing::drawModelSurface(SurfaceBatch& batch, EntityClient* entity, ModelResource* model, int animation,
                                    float framePosition, float scale, int meshSurface, int modelIndex, bool withNormals,
                                    const Shader* batchShader, int blendAnimation, float blendFrame)
{
    if (!model)
        return;
    const bool cachable = !entity && scale == 1.0f;
    // An empty index list means that nothing is stored. A replay uses the stored pose as it is,
    // whatever animation, frame or detail this call names.
    if (cachable && settings.drawModel && !model->getGeometryCache().indices.empty()) {
        replayCache(batch, *model, withNormals);
        return;
    }

    const SkeletonResource* skeleton = model->getSkeleton();
    const MeshResource* mesh = model->getMesh();
    const Animation* record = model->getAnimation(animation);
    const AnimationResource* file = record ? record->getAnimationResource() : nullptr;
    if (!skeleton || !mesh || !file || !isDrawable(model))
        return;
    // The pose is made from the animation but read by the skeleton's bone numbers, so both need
    // the same count.
    if (skeleton->getNumBones() != file->getNumBones()) {
        logOnce("Number of bones mismatch: model - " + fileNameOf(skeleton) + ", anim - " + fileNameOf(file) + "\n");
        return;
    }
    batch.setEntity(entity);
    if (!fillBones(model, animation, framePosition, blendAnimation, blendFrame, modelIndex))
        return;
    const int firstBone = modelBones_[size_t(modelIndex)];

    const MeshSurface* surface = mesh->getSurface(meshSurface);
    if (settings.drawModel && surface) {
        int count = surface->numVerts;
        if (surface->collapse) {
            // Applies when the batch draws with the projected shadow shader: a mesh of 400
            // vertices is then skinned with at most 200, or fewer if the model's own limit is
            // lower.
            const bool shadowShader = settings.shadowType == projectedShadowType && batchShader &&
                                      batchShader == settings.projectedShadowShader;
            count = detailVertexCount(count, shadowShader ? shadowDetail : settings.modelDetail,
                                      model->getSettings().maxModelDetail);
        }
        // The cache has no surface number, so only a mesh of one surface is stored, and only with
        // all its vertices. Normals are then made even if this batch needs none, because a later
        // replay may.
        const bool storing = cachable && mesh->getNumSurfaces() <= 1 && count == surface->numVerts;
        const size_t firstVertex = batch.getPositions().size();
        const size_t firstIndex = batch.getIndices().size();
        skinMeshSurface(*mesh, *surface, boneCache_.data() + firstBone, count, withNormals || storing, scale, batch,
                        vertexMap_);
        if (storing)
            storeCache(batch, *model, firstVertex, firstIndex);
    }
    if (settings.showSkel)
        drawSkeleton(*model, firstBone, scale);
}

// Draws a line from each bone to its parent; a bone without a parent starts none. The joints are
// scaled like the skinned vertices, so the lines fit the mesh.
void ModelDrawing::drawSkeleton(const ModelResource& model, int firstBone, float scale)
{
    const SkeletonResource* skeleton = model.getSkeleton();
    for (int bone = 0; bone < skeleton->getNumBones(); ++bone) {
        const int parent = skeleton->getParent(bone);
        if (parent < 0)
            continue;
        environment_.drawLine3D(boneCache_[size_t(firstBone + parent)].position * scale,
                                boneCache_[size_t(firstBone + bone)].position * scale);
    }
}
