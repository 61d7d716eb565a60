#pragma once
// Model surfaces and skinning on the processor. A model is queued as one
// render surface per mesh surface (twice for a translucent model: a depth
// pass and a blended pass). Drawing a surface skins its vertices from a
// per-frame bone cache that all surfaces of one queued model share, drops
// the last vertices and their triangles for the level of detail through the
// mesh's collapse table, and appends the result to the batch. A model
// placed without an entity is skinned once and replayed from the cache in
// its resource.
//
// A model whose mesh names bones its skeleton lacks is refused before use
// and logged once; the binary files' own offsets, counts and collapse order
// are checked when they load.

#include <cstdint>
#include <memory>
#include <set>

#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "render/RenderSurface.h"
#include "render/model/ModelResource.h"

class ModelDrawing;

// One bone of a queued model in model space.
struct BoneCache {
    Vector3 position;
    Quaternion rotation;
    // R(rotation).
    Matrix3x3 matrix;
};

// What drawing a model reads of the graphics system each frame.
// The graphics system fills these each frame from drawModel, showSkel,
// r_modelDetail, r_detailModels and the shadow type.
struct ModelDrawSettings {
    bool drawModel = true;
    bool showSkel = false;
    float modelDetail = 1.0f;
    bool detailModels = true;
    int shadowType = 0;
    Shader* projectedShadowShader = nullptr;
    Shader* projectedShadowTransparentShader = nullptr;
    // Each model in the opaque pass and in the faded passes both, whatever its
    // alpha: for a frame never shown, so that the driver meets the states of
    // a fade's end before a frame shown needs them.
    bool allPasses = false;
};

// Where and how a model is queued.
struct ModelPlacement {
    EntityClient* entity = nullptr;
    ModelResource* model = nullptr;
    Skin* skin = nullptr;
    int animation = 0;
    float framePosition = 0.0f;
    // The animation the first frame blends from, and its frame; -1 for none.
    int blendAnimation = -1;
    float blendFrame = 0.0f;
    Position3 position;
    Matrix3x3 rotation;
    int facing = 0;
    float scale = 1.0f;
    bool fullyLit = false;
    float alpha = 1.0f;
    bool applyOffset = false;
    bool shadow = false;
    Position3 shadowLight;
    // Replaces the skin's shader when set.
    Shader* shaderOverride = nullptr;
    // Mesh surface i is queued when there is no mask, i lies beyond it, or mask[i] is set.
    const Array<bool>* surfaceMask = nullptr;
};

// What the model surfaces ask of the camera and the frame.
class ModelDrawingEnvironment {
public:
    virtual ~ModelDrawingEnvironment() = default;
    // The model-view of the placed model (the batch loads the world's back
    // for the next surface that needs it), GraphicsSystem::shouldCullModel
    // and a white 3-D line of width 1.
    virtual void loadModelView(const Position3& /*position*/, const Matrix3x3& /*rotation*/, bool /*shadow*/,
                               const Position3& /*light*/)
    {
    }
    virtual bool shouldCullModel(const ModelResource* /*model*/, const Position3& /*position*/, int /*animation*/,
                                 float /*frame*/, float /*scale*/, const Matrix3x3& /*rotation*/)
    {
        return false;
    }
    virtual void drawLine3D(const Vector3& /*from*/, const Vector3& /*to*/) {}
    // A place in the coordinates the batch lights in.
    virtual Vector3 toRenderVector(const Position3& position) { return Vector3(position.x, position.y, position.z); }
};

class ModelRenderSurface final : public RenderSurface {
public:
    void start(SurfaceBatch& batch) override;
    bool shouldCull() override;
    void draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader) override;
    EntityClient* getEntity() override { return entity; }
    bool loadsOwnModelView() const override { return true; }
    // A shadow is flattened by a matrix of its own and a skeleton is drawn
    // in the model's model-view; neither joins.
    bool canJoin() const override;
    void place(SurfaceBatch& batch) override;

    ModelResource* model = nullptr;
    Skin* skin = nullptr;
    int32_t animation = 0;
    float framePosition = 0.0f;
    int32_t blendAnimation = -1;
    float blendFrame = 0.0f;
    Position3 position;
    Matrix3x3 rotation;
    int32_t facing = 0;
    float scale = 1.0f;
    int32_t meshSurface = 0;
    int32_t modelIndex = -1;
    bool shadow = false;
    Position3 shadowLight;
    EntityClient* entity = nullptr;
    ModelDrawing* owner = nullptr;
};

// Skins vertices 0 .. vertexCount - 1 of one mesh surface with the bones
// and appends them to the batch: the triangles whose corners all survive
// the collapse (mapped through it when vertexCount is below the surface's
// count), positions, texture coordinates and, when asked, normals.
// vertexMap is scratch space. The mesh must fit the bones.
void skinMeshSurface(const MeshResource& mesh, const MeshSurface& surface, const BoneCache* bones, int vertexCount,
                     bool withNormals, float scale, SurfaceBatch& batch, Array<int>& vertexMap);

// The vertices drawn at a detail: ceil(min(maxDetail, detail) x V) within 1..V.
int detailVertexCount(int vertexCount, float detail, float maxDetail);

class ModelDrawing {
public:
    ModelDrawing(RenderSurfaceQueue& queue, ModelDrawingEnvironment& environment);

    ModelDrawSettings settings;

    // Queues every allowed mesh surface; the model index, or -1 when
    // nothing was queued.
    int addModel(const ModelPlacement& placement);
    void addModelSurface(const ModelPlacement& placement, int meshSurface, int modelIndex, int pass);
    // Skins one surface into the batch.
    void drawModelSurface(SurfaceBatch& batch, EntityClient* entity, ModelResource* model, int animation,
                          float framePosition, float scale, int meshSurface, int modelIndex, bool withNormals,
                          const Shader* batchShader, int blendAnimation = -1, float blendFrame = 0.0f);
    // With the frame's surfaces: the bone cache and the model table emptied, the pool reused.
    void clear();

    ModelDrawingEnvironment& environment() { return environment_; }
    const Array<BoneCache>& getBoneCache() const { return boneCache_; }
    const Array<int>& getModelBones() const { return modelBones_; }

private:
    // The model can be drawn: skeleton, mesh and weights that fit it.
    bool isDrawable(ModelResource* model);
    void logOnce(const String& text);
    bool fillBones(ModelResource* model, int animation, float framePosition, int blendAnimation, float blendFrame,
                   int modelIndex);
    void replayCache(SurfaceBatch& batch, const ModelResource& model, bool withNormals);
    void storeCache(SurfaceBatch& batch, const ModelResource& model, size_t firstVertex, size_t firstIndex);
    void drawSkeleton(const ModelResource& model, int firstBone, float scale);

    RenderSurfaceQueue& queue_;
    ModelDrawingEnvironment& environment_;
    Array<BoneCache> boneCache_;
    Array<int> modelBones_;
    Array<int> vertexMap_;
    Array<BonePose> pose_;
    Array<std::unique_ptr<ModelRenderSurface>> pool_;
    size_t poolUsed_ = 0;
    std::set<String> logged_;
};
