#pragma once
// Models without a window.
//
// Folder rule: render/model/ includes nothing that draws - no GL header and
// no other file of render/ - only foundation/, platform/ bases and rules/.
// The server side (world collision, entity animation timing) includes these
// headers and runs with no display; the GL side of models (surfaces,
// skinning, drawing) lives elsewhere in render/ and builds on them.
//
// A model (".mdl", text) names its skeleton, mesh, tags and skin, and lists
// its animations with their commands, a collision grid, and its light and
// fade settings. Its records answer frame counts, rates, durations, markers
// and root-motion speed, give the bone pose at a fractional frame, and place
// bones and tags of a placed model in the world.
//   ModelResource.cpp  reading, records and their queries, collision, tags
//   ModelPose.cpp      the bone pose at a frame, blending, tag and bone places

#include <cstdint>

#include "foundation/BitArray.h"
#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "render/model/ModelFiles.h"
#include "render/model/ModelText.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"

class TextParser;

// When a command of an animation fires.
enum class AnimationCommandKind : int { Frame = 0, Entry = 1, Exit = 2, First = 3, Last = 4, Every = 5 };

struct AnimationCommand {
    AnimationCommandKind kind = AnimationCommandKind::Frame;
    int32_t frame = -1;  // only for Frame
    String name;
    Array<String> arguments;
};

// The model-space transform of one bone.
struct BonePose {
    Vector3 position;
    Quaternion rotation;
};

// One entry of a model's animation list, shared by every entity using the model.
class Animation {
public:
    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Skeletal: the animation file's frames (0 while it is not loaded);
    // frame textures: their count.
    int getNumFrames() const;
    float getFps() const { return fps; }
    // Seconds; 0 when fps <= 0.
    float getDuration() const;
    // The rate that makes the animation last seconds; its own fps otherwise.
    float getFpsForDuration(float seconds) const;
    // Distance per second from the root motion; 0 without frames.
    float getMoveSpeed() const;
    const ResourceHandle& getResourceHandle() const { return resource; }
    // The loaded animation file; null when absent (or for frame textures).
    const AnimationResource* getAnimationResource() const;

    int getNumCommands(bool client) const { return (client ? clientCommands : serverCommands).count(); }
    // Null outside the list.
    const AnimationCommand* getCommand(int index, bool client) const;
    // The frame of the first server command of that name: "first" 0,
    // "last" the frame count; 0 when none.
    int findCommandFrame(const String& name) const;
    // findCommandFrame / fps seconds, the animation's own fps when fps <= 0.
    float getCommandTime(const String& name, float fps) const;
    // Index of the next command after index after that fires for the kind
    // at frame position frame; -1 when none. Callers loop until -1.
    int findFirstCommand(AnimationCommandKind kind, int frame, bool client) const;
    int findNextCommand(AnimationCommandKind kind, int frame, int after, bool client) const;

    // Frame textures: entry direction x frames + frame (entry frame with one
    // direction); entry 0 outside the frames.
    ResourceHandle getFrameTexture(int direction, int frame) const;
    void setFrameTexture(int index, const String& textureName);

    // Parsing, on the loader thread.
    bool parseSkeletal(TextParser& parser, const String& folder);
    bool parseFrameTextures(TextParser& parser);
    void loadFrameTextures();

    int32_t kind = 1;  // 1 skeletal, 0 frame textures
    String name;
    ResourceHandle resource;
    int32_t frames = 0;
    float fps = 20.0f;
    bool additive = false;
    bool matchMoveSpeed = false;
    bool matchAttackSpeed = false;
    bool matchSkillSpeed = false;
    String baseTexture;
    int32_t directions = 8;
    Array<ResourceHandle> frameTextures;
    Array<AnimationCommand> clientCommands;
    Array<AnimationCommand> serverCommands;
};

// The settings of the model file other than its parts and animations.
struct ModelSettings {
    ModelType type = ModelType::Model3d;
    bool useDefaultMapShader = true;
    Color lightColor;
    float lightIntensity = 0.0f;
    // How the model fades while it stands between the camera and the player.
    InWayAlphaType inWayAlphaType = InWayAlphaType::Normal;
    float inWayMinFade = 0.4f;
    Vector2 inWayMinOffset;
    Vector2 inWayMaxOffset;
    Vector2 inWayScale{1.0f, 1.0f};
    String objectType;
    // Within the tile, less half a tile; only when offsetPresent.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    bool offsetPresent = false;
    float zOffset = 0.0f;
    bool randomRotation = false;
    bool randomScaling = false;
    float randomScaleLow = 1.0f;
    float randomScaleHigh = 1.0f;
    bool detailModel = false;
    bool blocksSight = false;
    bool cull = true;
    float maxModelDetail = 1.0f;
    bool allowShadows = true;
    bool allowAdvancedShadows = true;
};

// A static model's skinned geometry, kept by the renderer so that a model
// placed without an entity is skinned once: indices relative to the first
// vertex, positions, normals and texture coordinates (u, v).
struct ModelGeometryCache {
    Array<int32_t> indices;
    Array<Vector3> positions;
    Array<Vector3> normals;
    Array<Vector2> texCoords;
};

class ModelResource : public Resource {
public:
    ~ModelResource() override;

    static Resource* load(const String& fileName, char* data, int size, int parameter);
    // Parses the model text; fileName names it in log lines.
    void parse(const char* text, int size, const String& fileName);

    const ModelSettings& getSettings() const { return settings_; }
    ModelType getType() const { return settings_.type; }

    // Animations.
    int getNumAnimations() const { return animations_.count(); }
    // Null outside the list.
    Animation* getAnimation(int index) const;
    // One of the animations of that name (case-insensitive), drawn on
    // random stream 0; -1 when none.
    int findRandomAnimation(const String& name) const;
    // The first animation of that name; -1 when none.
    int findAnimation(const String& name) const;

    // Parts; null when absent or not loaded as the right kind.
    SkeletonResource* getSkeleton() const;
    MeshResource* getMesh() const;
    TagsResource* getTags() const;
    Skin* getSkin() const;
    const ResourceHandle& getMapShaderHandle() const { return mapShader_; }
    const String& getTagsFileName() const { return tagsFileName_; }

    // Bones and tags: index i < numBones is a bone, numBones + j is tag j.
    int getNumSkeletonBones() const;
    // Every weight of the mesh names a bone of the skeleton; false without either.
    bool meshFitsSkeleton() const;
    int getNumBones() const;
    int getNumBonesAndTags() const;
    int findBoneOrTag(const String& name) const;
    String getBoneName(int index) const;
    String getSkeletonBoneName(int bone) const;
    // bone -1 when the index names nothing.
    void getBoneOrTagTransform(int index, int& bone, Vector3& offset, Quaternion& rotation) const;

    // Placement and collision, for a facing 0-7.
    Vector2 getRotatedOffset(int facing) const;
    int getRotatedCollisionWidth(int facing) const;
    int getRotatedCollisionHeight(int facing) const;
    int getRotatedCollisionOffsetX(int facing) const;
    int getRotatedCollisionOffsetY(int facing) const;
    bool hasCollisionGrid() const { return collisionColumns_ > 0 && collisionRows_ > 0; }
    int getCollisionColumns() const { return collisionColumns_; }
    int getCollisionRows() const { return collisionRows_; }
    // The grid bit; true without a grid.
    bool isCollisionCellSet(int x, int y) const;
    bool blocksCellRotated(int x, int y, int facing) const;

    // Poses. All need the skeleton, the animation's file and equal bone
    // counts; they answer false and leave their outputs alone otherwise.
    // The model-space transform of one bone for one key frame.
    bool computeBoneMatrix(const AnimationKeyRecord* keys, int bone, BonePose& pose) const;
    // The pose of every bone at frame position frame, blending from
    // blendAnimation (-1 for none) at blendFrame while frame < 1.
    bool computePose(int animation, float frame, int blendAnimation, float blendFrame, Array<BonePose>& pose) const;
    // World position and orientation of a bone or tag of the model placed at
    // origin with rotation and uniform scale.
    bool getTagPosition(const Position3& origin, const Matrix3x3& rotation, int boneOrTag, int animation, float frame,
                        float scale, int blendAnimation, float blendFrame, Position3& position,
                        Matrix3x3& orientation) const;

    // Tag editing; i is a bone-or-tag index and only tags are touched.
    void setTag(int index, int bone, const Vector3& position, const Quaternion& rotation);
    void renameTag(int index, const String& name);
    void setTagBone(int index, const String& boneName);
    void deleteTag(int index);
    void addTag();
    bool writeTags() const;

    void printInfo(const ResourceHandle& handle) override;

    // Filled by the renderer on the main thread; lives as long as the model.
    ModelGeometryCache& getGeometryCache() const { return geometryCache_; }

private:
    void parseKey(const String& key, TextParser& parser, String& folder, const String& fileName);
    void parseAnimations(TextParser& parser, const String& folder);
    void parseCollision(TextParser& parser, const String& fileName);
    // The tag of bone-or-tag index i, binding the tags first; null for a bone.
    ModelTag* tagAt(int index) const;
    // The key frames a pose blends from and to at frame position frame.
    bool chooseKeys(int animation, float frame, int blendAnimation, float blendFrame,
                    const AnimationKeyRecord*& previous, const AnimationKeyRecord*& current, float& t) const;

    ModelSettings settings_;
    ResourceHandle skeleton_;
    ResourceHandle mesh_;
    ResourceHandle tags_;
    ResourceHandle skin_;
    ResourceHandle mapShader_;
    String tagsFileName_;
    Array<Animation*> animations_;
    BitArray collision_;
    int collisionColumns_ = 0;
    int collisionRows_ = 0;
    int collisionOffsetX_ = 0;
    int collisionOffsetY_ = 0;
    mutable ModelGeometryCache geometryCache_;
};

// Cells per tile of the rules (TileSize / GridSize, rounded); 1 without rules.
int modelCellsPerTile();
