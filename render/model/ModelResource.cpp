/*
 * Builds a model from its text and answers questions about the result. Loading checks the text for
 * damage, then reads it key by key, so a folder or model type affects only the keys after it. The
 * skeleton, mesh, tags and skin are kept as handles and looked up again at each query, so the
 * queries have an answer for a part that is not there. Bones and tags share one index range, bones
 * first, and the tag functions rely on that numbering. Collision queries turn the asked cell back
 * into the grid as it was read instead of storing turned copies.
 */
#include "render/model/ModelResource.h"

#include <cmath>

#include "foundation/ColorSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/TextCheck.h"
#include "foundation/TextParser.h"
#include "render/model/ModelProcessors.h"
#include "rules/GameRules.h"

namespace {

// Frame-texture animations name one texture per frame and direction; larger
// lists than these come only from a broken file.
constexpr int maxTextureFrames = 9999;
constexpr int maxTextureDirections = 64;

// A resource of the expected kind, or null. A handle whose file is missing
// holds no resource, so nothing here can end the program.
template <typename T>
T* fetch(const ResourceHandle& handle)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!manager || !handle.isValid())
        return nullptr;
    // The cast also gives null when the handle holds a resource of another kind, so callers need
    // only one test.
    return dynamic_cast<T*>(manager->getResource(handle));
}

float tileWidth()
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->tileWidth : 0.0f;
}

float tileHeight()
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->tileHeight : 0.0f;
}

// The two quarter turns, where the columns and rows of a grid trade places. Odd facings are not
// sideways and use the unturned sizes.
bool sidewaysFacing(int facing)
{
    return facing == 2 || facing == 6;
}

}

int modelCellsPerTile()
{
    // The answer is at least 1 even with rules that hold zero, so callers may use it as a size and
    // subtract 1 from it.
    const GameRules* rules = GameRules::instance();
    return rules && rules->gridCellsPerTile > 0 ? rules->gridCellsPerTile : 1;
}

// ---------------------------------------------------------------------------
// Animation records

const AnimationResource* Animation::getAnimationResource() const
{
    return kind == 1 ? fetch<AnimationResource>(resource) : nullptr;
}

int Animation::getNumFrames() const
{
    // Frame textures carry their own count. A skeletal count comes from the file at each call, so
    // it can be 0 at first and change once the file is loaded.
    if (kind != 1)
        return frames;
    const AnimationResource* file = getAnimationResource();
    return file ? file->getNumFrames() : 0;
}

float Animation::getDuration() const
{
    // 30 frames at 20 fps last 1.5 seconds.
    return fps > 0.0f ? float(getNumFrames()) / fps : 0.0f;
}

float Animation::getFpsForDuration(float seconds) const
{
    // 30 frames stretched over 2 seconds need 15 fps. An animation without frames gives 0 here,
    // not its own fps.
    return seconds > 0.0f ? float(getNumFrames()) / seconds : fps;
}

float Animation::getMoveSpeed() const
{
    const AnimationResource* file = getAnimationResource();
    if (!file || file->getNumFrames() <= 0)
        return 0.0f;
    // fps divided by frames is the number of full passes per second, and each pass covers the
    // total root motion. At 20 fps, 40 frames and a motion of 3 give 0.5 * 3 = 1.5.
    return fps / float(file->getNumFrames()) * file->getTotalRootMotion();
}

const AnimationCommand* Animation::getCommand(int index, bool client) const
{
    const Array<AnimationCommand>& list = client ? clientCommands : serverCommands;
    // The pointer leads into the list itself, so it holds only while the list is not changed.
    return index >= 0 && index < list.count() ? &list[index] : nullptr;
}

int Animation::findCommandFrame(const String& commandName) const
{
    for (const AnimationCommand& command : serverCommands) {
        if (command.name.compareNoCase(commandName) != 0)
            continue;
        if (command.kind == AnimationCommandKind::First)
            return 0;
        // The frame count is one past the last frame, so the marker lies at the very end of the
        // animation: 30 for 30 frames, although findNextCommand fires the same command at frame
        // 29.
        if (command.kind == AnimationCommandKind::Last)
            return getNumFrames();
        return command.frame;
    }
    return 0;
}

float Animation::getCommandTime(const String& commandName, float rate) const
{
    // A rate of zero or less asks for the animation's own. The second test catches an animation
    // whose own fps is not positive either, which would otherwise divide by zero. Frame 12 at 20
    // fps gives 0.6 seconds.
    if (rate <= 0.0f)
        rate = fps;
    if (rate <= 0.0f)
        return 0.0f;
    return float(findCommandFrame(commandName)) / rate;
}

int Animation::findFirstCommand(AnimationCommandKind filter, int frame, bool client) const
{
    // An after of -1 makes the search begin with entry 0.
    return findNextCommand(filter, frame, -1, client);
}

int Animation::findNextCommand(AnimationCommandKind filter, int frame, int after, bool client) const
{
    const Array<AnimationCommand>& list = client ? clientCommands : serverCommands;
    const int numFrames = getNumFrames();
    // The search starts behind the entry found last, so passing each result back in as after
    // visits the matches in list order. After 2 it goes on at 3, and anything below -1 starts at
    // 0.
    for (int i = after < -1 ? 0 : after + 1; i < list.count(); ++i) {
        const AnimationCommand& command = list[i];
        bool fires = false;
        // Entry and Exit commands match by kind alone and ignore the frame. The Frame filter
        // gathers all kinds tied to playback: with 30 frames, First fires at 0 and Last at 29, and
        // with a single frame both fire at 0. First, Last and Every used as the filter find
        // nothing.
        switch (filter) {
        case AnimationCommandKind::Entry:
        case AnimationCommandKind::Exit:
            fires = command.kind == filter;
            break;
        case AnimationCommandKind::Frame:
            fires = command.kind == AnimationCommandKind::Every ||
                    (command.kind == AnimationCommandKind::First && frame == 0) ||
                    (command.kind == AnimationCommandKind::Last && frame + 1 == numFrames) ||
                    (command.kind == AnimationCommandKind::Frame && command.frame == frame);
            break;
        default:
            break;
        }
        if (fires)
            return i;
    }
    return -1;
}

ResourceHandle Animation::getFrameTexture(int direction, int frame) const
{
    if (frameTextures.empty())
        return ResourceHandle();
    int64_t index = 0;
    // Textures lie direction by direction: with 10 frames, direction 3 and frame 4 give entry 34.
    // With one direction the direction argument is ignored. The product is made in 64 bits so that
    // a wild direction cannot overflow before the range test below sends it to entry 0.
    if (frame >= 0 && frame < frames)
        index = directions > 1 ? int64_t(direction) * frames + frame : frame;
    if (index < 0 || index >= frameTextures.count())
        index = 0;
    return frameTextures[size_t(index)];
}

void Animation::setFrameTexture(int index, const String& textureName)
{
    if (index >= 0 && index < frameTextures.count())
        frameTextures[index].loadResource(textureName);
}

namespace {

// Turns the first word of a command line into its kind, ignoring case. A word that is none of the
// five names is read as a frame number; for the named kinds frame stays -1.
AnimationCommandKind frameKind(const String& when, int& frame)
{
    frame = -1;
    if (when.compareNoCase("entry") == 0)
        return AnimationCommandKind::Entry;
    if (when.compareNoCase("exit") == 0)
        return AnimationCommandKind::Exit;
    if (when.compareNoCase("first") == 0)
        return AnimationCommandKind::First;
    if (when.compareNoCase("last") == 0)
        return AnimationCommandKind::Last;
    if (when.compareNoCase("every") == 0)
        return AnimationCommandKind::Every;
    frame = when.toInt();
    return AnimationCommandKind::Frame;
}

// Reads a block with one command to a line: when it fires, its name, then arguments up to the end
// of the line. "12 sound a b" becomes frame 12, name "sound" and two arguments. The closing brace
// needs its own line, since behind a command it would be taken as an argument.
void parseCommands(TextParser& parser, Array<AnimationCommand>& commands)
{
    parser.getToken(true);  // the opening brace
    String when;
    while (parser.readToken(when, true) && when != "}") {
        AnimationCommand command;
        command.kind = frameKind(when, command.frame);
        parser.readToken(command.name, false);
        String argument;
        while (parser.readToken(argument, false))
            command.arguments.push_back(argument);
        commands.push_back(command);
    }
}

}

bool Animation::parseSkeletal(TextParser& parser, const String& folder)
{
    kind = 1;
    String file;
    if (!parser.readToken(file, false))
        return false;
    String token;
    // Options are read only from the rest of the line that names the file; a word that is not
    // known is passed over.
    while (parser.readToken(token, false)) {
        if (token.compareNoCase("matchMoveSpeed") == 0)
            matchMoveSpeed = true;
        else if (token.compareNoCase("matchAttackSpeed") == 0)
            matchAttackSpeed = true;
        else if (token.compareNoCase("matchSkillSpeed") == 0)
            matchSkillSpeed = true;
        else if (token.compareNoCase("fps") == 0)
            parser.readFloat(fps, false);
    }
    String path = folder + file;
    FileSystem::ensureExtension("mda", path);
    resource.loadResource(path);

    parser.getToken(true);  // the opening brace
    // A repeated client or server block adds to its list and does not replace it, because
    // parseCommands only appends.
    while (parser.readToken(token, true) && token != "}") {
        if (token.compareNoCase("client") == 0)
            parseCommands(parser, clientCommands);
        else if (token.compareNoCase("server") == 0)
            parseCommands(parser, serverCommands);
    }
    return true;
}

bool Animation::parseFrameTextures(TextParser& parser)
{
    kind = 0;
    parser.getToken(true);  // the opening brace
    String token;
    while (parser.readToken(token, true) && token != "}") {
        if (token.compareNoCase("baseTexture") == 0)
            parser.readToken(baseTexture, false);
        else if (token.compareNoCase("frames") == 0)
            parser.readInt(frames, false);
        else if (token.compareNoCase("fps") == 0)
            parser.readFloat(fps, false);
        else if (token.compareNoCase("directions") == 0)
            parser.readInt(directions, false);
        else if (token.compareNoCase("additive") == 0)
            additive = true;
    }
    // Tested after the whole block is read, so a refused animation leaves the parser behind its
    // closing brace and the next name is read correctly.
    if (frames <= 0 || baseTexture.empty())
        return false;
    // The limits keep the handle array at no more than 9999 * 64 = 639936 entries, and they keep
    // frame numbers within the four digits loadFrameTextures can format. A block that gives no
    // directions has the default of 8.
    if (frames > maxTextureFrames || directions < 1 || directions > maxTextureDirections) {
        logError("Animation %s has %d frames in %d directions, more than a model may have\n", name.c_str(), frames,
                 directions);
        return false;
    }
    loadFrameTextures();
    return true;
}

// Makes one texture name for each direction and frame and loads it into the entry getFrameTexture
// will compute. With base "fire", 12 frames and 8 directions, direction 2 and file number 3 give
// "Textures/fire_r_03.tga" in entry 2 * 12 + 2 = 26.
void Animation::loadFrameTextures()
{
    static const char* const suffixes[8] = {"_u_", "_ur_", "_r_", "_dr_", "_d_", "_dl_", "_l_", "_ul_"};
    String base = baseTexture;
    FileSystem::removeExtension(base);
    // The digits follow the total frame count, not the single number, so the names of one
    // animation are equally long: frame 3 is "3" of 9 frames but "003" of 120.
    const char* width = frames <= 9 ? "%01d" : frames <= 99 ? "%02d" : frames <= 999 ? "%03d" : "%04d";
    frameTextures.clear();
    frameTextures.resize(size_t(frames) * size_t(directions));
    for (int d = 0; d < directions; ++d) {
        // File numbers start at 1 while the entries start at 0, hence the f - 1 in the index.
        for (int f = 1; f <= frames; ++f) {
            String textureName = "Textures/" + base;
            // A model with one direction has no suffix in its names. Directions from 8 on have
            // none either, which also keeps the index inside the table of eight.
            if (directions > 1 && d < 8)
                textureName += suffixes[d];
            textureName.appendFormat(width, f);
            textureName += ".tga";
            setFrameTexture(d * frames + (f - 1), textureName);
        }
    }
}

// ---------------------------------------------------------------------------
// Model file

ModelResource::~ModelResource()
{
    // The list holds plain pointers made in parseAnimations, and the model is their only owner.
    animations_.deleteMembers();
}

Resource* ModelResource::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    // A damaged file loads as a missing one does: no model.
    const String damage = findTextDamage(data, size);
    if (!damage.empty()) {
        logError("Model %s is damaged and was not loaded: %s\n", fileName.c_str(), damage.c_str());
        return nullptr;
    }
    auto* model = new ModelResource();
    model->parse(data, size, fileName);
    model->setKeepData(false);
    return model;
}

void ModelResource::parse(const char* text, int size, const String& fileName)
{
    TextParser parser;
    parser.setBuffer(text, size, true);
    String folder;
    String key;
    while (parser.readToken(key, true))
        parseKey(key, parser, folder, fileName);
}

// Handles one key and takes its values from the same line, so a missing value does not swallow the
// key on the next line. The folder belongs to parse and carries the latest "dir" to the part names
// and animations that follow; "type" likewise has to come before "animations" to have an effect on
// them.
void ModelResource::parseKey(const String& key, TextParser& parser, String& folder, const String& fileName)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    auto value = [&parser]() { return parser.getToken(false); };
    auto floatValue = [&parser]() { return parser.getFloat(false); };
    auto boolValue = [&parser]() { return parser.getBool(false); };

    if (is("dir")) {
        folder = value();
        FileSystem::normalizeDirectory(folder);
    } else if (is("type")) {
        settings_.type = modelTypeFromName(value());
    } else if (is("skeleton")) {
        skeleton_.loadResource(folder + value());
    } else if (is("mesh")) {
        mesh_.loadResource(folder + value());
    } else if (is("tags")) {
        // The path is kept because writeTags saves the edited tags to the same file.
        tagsFileName_ = folder + value();
        tags_.loadResource(tagsFileName_);
    } else if (is("skin")) {
        skin_.loadResource(folder + value());
    } else if (is("mapShader")) {
        ModelProcessors::getShader(value(), mapShader_, 1);
    } else if (is("useDefaultMapShader")) {
        settings_.useDefaultMapShader = boolValue();
    } else if (is("animations")) {
        parseAnimations(parser, folder);
    } else if (is("collision")) {
        parseCollision(parser, fileName);
    } else if (is("lightColor")) {
        // The value is taken before the colour system is looked for, so that without one the word
        // is still consumed and not read as a key.
        String color = value();
        if (ColorSystem* colors = ColorSystem::instance())
            settings_.lightColor = colors->parseColor(color);
    } else if (is("lightIntensity")) {
        settings_.lightIntensity = floatValue();
    } else if (is("InWayAlphaType")) {
        settings_.inWayAlphaType = inWayAlphaTypeNames().nameToNum(value());
    } else if (is("InWayMinFade")) {
        settings_.inWayMinFade = floatValue();
    } else if (is("InWayScale")) {
        settings_.inWayScale = parseVector2(parser);
    } else if (is("InWayMinOffset")) {
        settings_.inWayMinOffset = parseVector2(parser);
    } else if (is("InWayMaxOffset")) {
        settings_.inWayMaxOffset = parseVector2(parser);
    } else if (is("ObjectType")) {
        settings_.objectType = value();
    } else if (is("offset")) {
        Vector2 offset = parseVector2(parser);
        // Half a tile is taken off, which makes the offset relative to the middle of the tile: on
        // a tile 64 wide, 40 in the file becomes 8. Without rules the tile size is 0 and the
        // number stays as written.
        settings_.offsetX = offset.x - tileWidth() * 0.5f;
        settings_.offsetY = offset.y - tileHeight() * 0.5f;
        settings_.offsetPresent = true;
    } else if (is("zOffset")) {
        settings_.zOffset = floatValue();
    } else if (is("randomRotation")) {
        settings_.randomRotation = boolValue();
    } else if (is("randomScale")) {
        Vector2 range = parseVector2(parser);
        settings_.randomScaleLow = range.x;
        settings_.randomScaleHigh = range.y;
        settings_.randomScaling = true;
    } else if (is("collisionGridOffset")) {
        collisionOffsetX_ = parser.getInt(false);
        collisionOffsetY_ = parser.getInt(false);
    } else if (is("DetailModel")) {
        settings_.detailModel = boolValue();
    } else if (is("BlocksSight")) {
        settings_.blocksSight = boolValue();
    } else if (is("Cull")) {
        settings_.cull = boolValue();
    } else if (is("MaxModelDetail")) {
        settings_.maxModelDetail = floatValue();
    } else if (is("AllowShadows")) {
        settings_.allowShadows = boolValue();
    } else if (is("AllowAdvancedShadows")) {
        settings_.allowAdvancedShadows = boolValue();
    }
    // An unknown key is skipped; its values are read as keys.
}

void ModelResource::parseAnimations(TextParser& parser, const String& folder)
{
    parser.getToken(true);  // the opening brace
    String name;
    // Names may repeat: each entry is added on its own, and findRandomAnimation chooses among
    // those with the same name.
    while (parser.readToken(name, true) && name != "}") {
        auto* animation = new Animation();
        animation->name = name;
        bool parsed = false;
        if (settings_.type == ModelType::Model3d)
            parsed = animation->parseSkeletal(parser, folder);
        else if (settings_.type == ModelType::Model2d)
            parsed = animation->parseFrameTextures(parser);
        // From here the list owns the animation; one that could not be parsed is deleted at once
        // and takes no index.
        if (parsed)
            animations_.push_back(animation);
        else
            delete animation;
    }
}

// Reads the grid with one row to a line, where any number other than 0 sets the cell. The closing
// brace has to stand on a line of its own for the last row to count. The grid in the model is
// replaced only once the new one has passed the size test.
void ModelResource::parseCollision(TextParser& parser, const String& fileName)
{
    parser.getToken(true);  // the opening brace
    BitArray cells;
    int rows = 0;
    int columns = 0;
    String token;
    while (parser.readToken(token, true) && token != "}") {
        int rowCells = 0;
        bool closed = false;
        // The outer loop has already read the first cell of the row, so the body handles that
        // token before asking for another on the same line.
        do {
            if (token == "}") {
                closed = true;
                break;
            }
            cells.pushBack(token.toInt() != 0);
            ++rowCells;
        } while (parser.readToken(token, false));
        if (rowCells > columns)
            columns = rowCells;
        // A brace on the row's own line ends the block before the row is counted.
        if (closed)
            break;
        ++rows;
    }
    // The widest row sets the columns, so rows of unequal length are found by the total: rows of
    // 3, 3 and 2 cells hold 8, not 3 * 3 = 9, and are refused. The product is made in 64 bits so
    // it cannot overflow.
    if (int64_t(columns) * rows != cells.size()) {
        logError("Collision data inconsistent in model %s\n", fileName.c_str());
        return;
    }
    // An empty block leaves the model without a grid.
    collision_ = cells;
    collisionColumns_ = columns;
    collisionRows_ = rows;
}

// ---------------------------------------------------------------------------
// Queries

Animation* ModelResource::getAnimation(int index) const
{
    return index >= 0 && index < animations_.count() ? animations_[index] : nullptr;
}

int ModelResource::findRandomAnimation(const String& name) const
{
    // Counted, then the chosen one found again: asked at every swing and
    // step, so no list of the matches is made.
    int count = 0;
    for (int i = 0; i < animations_.count(); ++i)
        if (animations_[i]->name.compareNoCase(name) == 0)
            ++count;
    // Leaves before a number is drawn, so asking for a name the model lacks does not advance the
    // random stream.
    if (count == 0)
        return -1;
    int pick = Random::getInt(count, 0);
    // pick goes down only at entries whose name matches, because the name is tested first. With
    // matches at 2, 5 and 9 and a pick of 1, entry 2 lowers it to 0 and entry 5 is returned.
    for (int i = 0; i < animations_.count(); ++i)
        if (animations_[i]->name.compareNoCase(name) == 0 && pick-- == 0)
            return i;
    return -1;
}

int ModelResource::findAnimation(const String& name) const
{
    for (int i = 0; i < animations_.count(); ++i)
        if (animations_[i]->name.compareNoCase(name) == 0)
            return i;
    return -1;
}

SkeletonResource* ModelResource::getSkeleton() const
{
    return fetch<SkeletonResource>(skeleton_);
}

MeshResource* ModelResource::getMesh() const
{
    return fetch<MeshResource>(mesh_);
}

TagsResource* ModelResource::getTags() const
{
    return fetch<TagsResource>(tags_);
}

Skin* ModelResource::getSkin() const
{
    return fetch<Skin>(skin_);
}

int ModelResource::getNumSkeletonBones() const
{
    const SkeletonResource* skeleton = getSkeleton();
    return skeleton ? skeleton->getNumBones() : 0;
}

bool ModelResource::meshFitsSkeleton() const
{
    const SkeletonResource* skeleton = getSkeleton();
    const MeshResource* mesh = getMesh();
    // The highest bone index used by the mesh must lie below the bone count: a skeleton of 30
    // bones allows 0 to 29.
    return skeleton && mesh && mesh->getMaxBoneIndex() < skeleton->getNumBones();
}

// Unlike getNumSkeletonBones this needs the tags as well, answers -1 instead of 0 when either part
// is absent, and binds the tags to the skeleton on the way.
int ModelResource::getNumBones() const
{
    const SkeletonResource* skeleton = getSkeleton();
    TagsResource* tags = getTags();
    if (!skeleton || !tags)
        return -1;
    tags->bind(skeleton);
    return skeleton->getNumBones();
}

int ModelResource::getNumBonesAndTags() const
{
    const SkeletonResource* skeleton = getSkeleton();
    // Without a skeleton the answer is 0 even when tags are loaded, while missing tags merely add
    // nothing.
    if (!skeleton)
        return 0;
    const TagsResource* tags = getTags();
    return skeleton->getNumBones() + (tags ? tags->getNumTags() : 0);
}

// Bones are searched first, so a tag with the name of a bone is not reachable by name. Tag indices
// follow the bones: with 30 bones, tag 2 is returned as 32.
int ModelResource::findBoneOrTag(const String& name) const
{
    const SkeletonResource* skeleton = getSkeleton();
    const int numBones = skeleton ? skeleton->getNumBones() : 0;
    if (skeleton) {
        int bone = skeleton->findBone(name);
        if (bone >= 0)
            return bone;
    }
    const TagsResource* tags = getTags();
    int tag = tags ? tags->findTag(name) : -1;
    return tag >= 0 ? numBones + tag : -1;
}

String ModelResource::getBoneName(int index) const
{
    const SkeletonResource* skeleton = getSkeleton();
    const int numBones = skeleton ? skeleton->getNumBones() : 0;
    if (index >= 0 && index < numBones)
        return skeleton->getBoneName(index);
    const TagsResource* tags = getTags();
    // The reverse of findBoneOrTag: with 30 bones, index 32 reads tag 2. Only the name is wanted,
    // so the tags need not be bound.
    const ModelTag* tag = tags ? tags->getTag(index - numBones) : nullptr;
    return tag ? tag->name : String();
}

String ModelResource::getSkeletonBoneName(int bone) const
{
    const SkeletonResource* skeleton = getSkeleton();
    return skeleton ? String(skeleton->getBoneName(bone)) : String();
}

// The common way to a tag for placing and editing. Binding comes first so that callers see the
// tag's bone in terms of this skeleton. The pointer leads into the tag list, so it must not be
// kept across addTag or deleteTag.
ModelTag* ModelResource::tagAt(int index) const
{
    const SkeletonResource* skeleton = getSkeleton();
    TagsResource* tags = getTags();
    if (!skeleton || !tags)
        return nullptr;
    tags->bind(skeleton);
    return tags->getTag(index - skeleton->getNumBones());
}

void ModelResource::getBoneOrTagTransform(int index, int& bone, Vector3& offset, Quaternion& rotation) const
{
    // The outputs are reset first, so an index that names nothing leaves bone -1 and default
    // values, and a bone gets itself with no offset of its own.
    bone = -1;
    offset = Vector3();
    rotation = Quaternion();
    const int numBones = getNumSkeletonBones();
    if (index >= 0 && index < numBones) {
        bone = index;
        return;
    }
    // Only negative indices stop here, since valid bones have returned above; the rest are tags or
    // past the end.
    if (index < numBones)
        return;
    if (const ModelTag* tag = tagAt(index)) {
        bone = tag->bone;
        offset = tag->position;
        rotation = tag->rotation;
    }
}

// A quarter turn swaps the two offsets, and the half turn keeps them as they are. Odd facings get
// no offset.
Vector2 ModelResource::getRotatedOffset(int facing) const
{
    if (!settings_.offsetPresent)
        return {};
    if (facing == 0 || facing == 4)
        return {settings_.offsetX, settings_.offsetY};
    if (sidewaysFacing(facing))
        return {settings_.offsetY, settings_.offsetX};
    return {};
}

// A grid of 6 columns and 2 rows is 6 wide at facing 0 and 2 wide at facings 2 and 6. A model
// without a grid counts as one whole tile.
int ModelResource::getRotatedCollisionWidth(int facing) const
{
    int value = sidewaysFacing(facing) ? collisionRows_ : collisionColumns_;
    return value > 0 ? value : modelCellsPerTile();
}

int ModelResource::getRotatedCollisionHeight(int facing) const
{
    int value = sidewaysFacing(facing) ? collisionColumns_ : collisionRows_;
    return value > 0 ? value : modelCellsPerTile();
}

int ModelResource::getRotatedCollisionOffsetX(int facing) const
{
    // The offsets only trade places when sideways; their signs stay.
    return sidewaysFacing(facing) ? collisionOffsetY_ : collisionOffsetX_;
}

int ModelResource::getRotatedCollisionOffsetY(int facing) const
{
    return sidewaysFacing(facing) ? collisionOffsetX_ : collisionOffsetY_;
}

bool ModelResource::isCollisionCellSet(int x, int y) const
{
    if (!hasCollisionGrid())
        return true;
    if (x < 0 || y < 0 || x >= collisionColumns_ || y >= collisionRows_)
        return false;
    // Cells lie row by row, in the order parseCollision appended them: with 5 columns, cell (2, 3)
    // is bit 2 + 3 * 5 = 17.
    return collision_.test(x + y * collisionColumns_);
}

bool ModelResource::blocksCellRotated(int x, int y, int facing) const
{
    const int n = modelCellsPerTile();
    // Without a grid a single cell blocks, the one with the highest x and y of the tile: with 4
    // cells per tile, only (3, 3). isCollisionCellSet would answer true for every cell, so it must
    // not be asked here.
    if (!hasCollisionGrid())
        return x == n - 1 && y == n - 1;
    // A cell far outside the grid stays outside it whatever the facing.
    if (x < 0 || y < 0 || x >= collisionColumns_ + collisionRows_ || y >= collisionColumns_ + collisionRows_)
        return false;
    const int columns = collisionColumns_;
    const int rows = collisionRows_;
    int cx = x;
    int cy = y;
    // Maps a cell of the turned model back to the grid as read. For 3 columns and 2 rows, cell (1,
    // 2) becomes (2, 0) at facing 6 and (0, 1) at facing 2, while (0, 0) becomes (2, 1) at facing
    // 4. Other facings use the cell unchanged. A result outside the grid is answered with false
    // below.
    if (facing == 4) {
        cx = columns - 1 - x;
        cy = rows - 1 - y;
    } else if (facing == 6) {
        cx = y;
        cy = rows - 1 - x;
    } else if (facing == 2) {
        cx = columns - 1 - y;
        cy = x;
    }
    return isCollisionCellSet(cx, cy);
}

// ---------------------------------------------------------------------------
// Tag editing

void ModelResource::setTag(int index, int bone, const Vector3& position, const Quaternion& rotation)
{
    // tagAt gives null for a bone, which is what keeps the editing functions from touching the
    // skeleton. The change is made in the loaded tags and reaches the file only through writeTags.
    if (ModelTag* tag = tagAt(index)) {
        tag->bone = bone;
        tag->position = position;
        tag->rotation = rotation;
    }
}

void ModelResource::renameTag(int index, const String& name)
{
    if (ModelTag* tag = tagAt(index))
        tag->name = name;
}

void ModelResource::setTagBone(int index, const String& boneName)
{
    if (ModelTag* tag = tagAt(index)) {
        // The name and the index are set together so that they agree; without a skeleton the tag
        // is left with bone -1.
        tag->boneName = boneName;
        const SkeletonResource* skeleton = getSkeleton();
        tag->bone = skeleton ? skeleton->findBone(boneName) : -1;
    }
}

void ModelResource::deleteTag(int index)
{
    const int numBones = getNumSkeletonBones();
    TagsResource* tags = getTags();
    // tagAt proves that the index is a tag inside the list, which erase needs. Later tags move
    // down by one: with 30 bones, deleting 31 makes the old 32 the new 31, so indices held
    // elsewhere have to be looked up again.
    if (tags && tagAt(index))
        tags->getTags().erase(tags->getTags().begin() + (index - numBones));
}

// The new tag goes to the end, so existing indices stay as they are. It starts on bone 0.
void ModelResource::addTag()
{
    if (TagsResource* tags = getTags()) {
        ModelTag tag;
        tag.name = "NewTag";
        tag.bone = 0;
        tags->getTags().push_back(tag);
    }
}

bool ModelResource::writeTags() const
{
    const TagsResource* tags = getTags();
    // Answers false without loaded tags or a file name to write to. The skeleton is handed on as
    // found and may be null.
    return tags && !tagsFileName_.empty() && tags->write(tagsFileName_, getSkeleton());
}

void ModelResource::printInfo(const ResourceHandle& /*handle*/)
{
    if (SkeletonResource* skeleton = getSkeleton())
        skeleton->printInfo(skeleton_);
    if (MeshResource* mesh = getMesh())
        mesh->printInfo(mesh_);
    if (TagsResource* tags = getTags())
        tags->printInfo(tags_);
    for (Animation* animation : animations_) {
        // The name is printed even when the animation file is absent. The file is fetched directly
        // because getAnimationResource returns a const pointer, on which printInfo cannot be
        // called.
        logPrint("Anim %s\n", animation->name.c_str());
        if (AnimationResource* file = fetch<AnimationResource>(animation->resource))
            file->printInfo(animation->resource);
    }
}
