/*
 * Turns the text of an area file into a set of tile blocks, answers questions about them, and
 * writes edited blocks back as text. Such a file holds three name lists (ground shaders, edge
 * types, objects) followed by blocks, and a block refers to those names only by index, so an edit
 * that shortens a list has to renumber the blocks too. load() hands the text to parse(), which
 * keeps what is usable and refuses the file only when the lists or the block size are bad. A level
 * layout asks chooseBlock() for blocks whose edges fit its neighbours. Shader and object handles
 * are filled apart from parsing, between the first prepare() and the last release().
 */
#include "world/AreaFile.h"

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/DebugSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/TextParser.h"
#include "rules/GameRules.h"
#include "world/GroundTiles.h"

namespace {

// Indexed by SpecialEdge, so the order here must stay that of the enumerators. findSpecialEdges()
// looks these names up in a file's own edge list.
const char* const specialEdgeNames[int(SpecialEdge::Count)] = {
    "levelEdgeClosed", "levelEdgeOpen", "levelBottleneck", "closed", "door", "wall",
    "bottomOpen",      "leftOpen",      "cornerOnly",
};

// Returned by reference from the name getters when an index is out of range, so it has to outlive
// every call.
const String emptyName;

// Tokens from the parser's position to the end of the input (the parser is
// copied, so the caller's position does not move).
int countTokensLeft(const TextParser& parser)
{
    TextParser copy = parser;
    String token;
    int count = 0;
    while (copy.readToken(token, true))
        ++count;
    return count;
}

// Reads a count and that many names. False when the count is missing,
// negative or larger than the tokens that are left.
bool readNameList(TextParser& parser, int& tokensLeft, Array<String>& names, const char* what, String& reason)
{
    // Example: in "2 a b 1 c 0" there are 6 tokens. Reading the 2 leaves 5, so two names fit, and
    // after them 3 tokens are left for the next list.
    String token;
    if (!parser.readToken(token, true)) {
        reason = formatString("the %s count is missing", what);
        return false;
    }
    --tokensLeft;
    int count = token.toInt();
    // Checked before anything is reserved, so a damaged count can't ask for a huge allocation. It
    // also means the name reads in the loop below can't run out of tokens, which is why their
    // result is ignored.
    if (count < 0 || count > tokensLeft) {
        reason = formatString("the %s count %d does not fit the %d values left", what, count, tokensLeft);
        return false;
    }
    names.clear();
    names.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        parser.readToken(token, true);
        names.push_back(token);
    }
    tokensLeft -= count;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// AreaBlock

AreaBlock::AreaBlock(int width, int height) : tileWidth(width > 0 ? width : 0), tileHeight(height > 0 ? height : 0)
{
    // The constructor has already raised negative sizes to 0, so the product can't turn into a
    // huge size_t. A tile of -1 has no shader.
    tiles.assign(size_t(tileWidth * tileHeight), -1);
    objects.assign(size_t(tileWidth * tileHeight), AreaBlockObject());
}

// One character per side, lowest bit first: a mask of 5 (bits 0 and 2) gives "1010".
String AreaBlock::getOpenEdgesText() const
{
    String text;
    for (int side = 0; side < blockEdgeCount; ++side)
        text.push_back((openEdges & (1 << side)) ? '1' : '0');
    return text;
}

// The reverse of getOpenEdgesText(): "0110" sets bits 1 and 2, a mask of 6. A text of another
// length leaves the mask as it was, and a character other than '1' counts as closed.
void AreaBlock::setOpenEdgesText(const String& text)
{
    if (text.size() != 4)
        return;
    int mask = 0;
    for (int side = 0; side < blockEdgeCount; ++side)
        if (text[size_t(side)] == '1')
            mask |= 1 << side;
    openEdges = mask;
}

void AreaBlock::write(String& out) const
{
    // The seven values after the name are read back by position in parseBlock(), so a field added
    // or moved here needs the same change in the switch there.
    out.appendFormat("block %s %f %d %d %d %d %d %d\n", name.c_str(), double(weight), openEdges, maxUse,
                     alwaysHasMonsters ? 1 : 0, alwaysHasChest ? 1 : 0, isSpecialRoom ? 1 : 0, hasHouse ? 1 : 0);
    out += "{\n";
    for (int row = 0; row < tileHeight; ++row) {
        for (int column = 0; column < tileWidth; ++column)
            out.appendFormat("%d ", tiles[size_t(column + row * tileWidth)]);
        out += "\n";
    }
    // parseBlock() fills the edges array from first to last, so the order printed here is tied to
    // the order of BlockEdge. The tabs only lay the numbers out like a compass; the reader sees
    // four integers.
    out.appendFormat("\t%d\n", edges[int(BlockEdge::Top)]);
    out.appendFormat("%d\t\t%d\n", edges[int(BlockEdge::Left)], edges[int(BlockEdge::Right)]);
    out.appendFormat("\t%d\n", edges[int(BlockEdge::Bottom)]);
    for (int row = 0; row < tileHeight; ++row)
        for (int column = 0; column < tileWidth; ++column) {
            const AreaBlockObject& object = objects[size_t(column + row * tileWidth)];
            // Only occupied tiles get a line. A tile without one keeps the default AreaBlockObject
            // when the file is read again.
            if (object.object != -1)
                out.appendFormat("%d %d %d %d\n", column, row, object.object, object.facing);
        }
    out += "}\n";
}

// ---------------------------------------------------------------------------
// AreaResource: reading

AreaResource::AreaResource(int blockTileWidth, int blockTileHeight)
    : blockTileWidth_(blockTileWidth > 0 ? blockTileWidth : 0),
      blockTileHeight_(blockTileHeight > 0 ? blockTileHeight : 0)
{
    // With -1 a special edge counts as absent until findSpecialEdges() meets its name.
    for (int& index : special_)
        index = -1;
}

// The resource owns its blocks, both those read by parseBlock() and those made by addBlock().
// Pointers from getBlock() end with it.
AreaResource::~AreaResource()
{
    blocks_.deleteMembers();
}

// Returns false, with the resource marked as refused, only when the block size is unset or one of
// the three lists can't be read. Damage inside the blocks is repaired or dropped, logged once as
// totals, and still returns true.
bool AreaResource::parse(const char* text, int length, const String& fileName)
{
    baseName_ = FileSystem::stripPath(fileName);
    FileSystem::removeExtension(baseName_);
    blocks_.deleteMembers();
    shaders_.clear();
    objects_.clear();
    edgeNames_.clear();
    refused_ = false;

    String reason;
    TextParser parser;
    parser.setBuffer(text, length, false);
    int tokensLeft = countTokensLeft(parser);
    // Shader and object names wait in local lists until all three lists are read, so a refused
    // file leaves neither behind. Edge names go straight into the member and are cleared again on
    // failure.
    Array<String> shaderNames;
    Array<String> objectNames;
    // The file doesn't store the block size. Without it there is no telling how many tile numbers
    // belong to a block.
    if (blockTileWidth_ <= 0 || blockTileHeight_ <= 0)
        reason = "the block size in tiles is not set";
    else if (readNameList(parser, tokensLeft, shaderNames, "shader", reason) &&
             readNameList(parser, tokensLeft, edgeNames_, "edge type", reason)) {
        findSpecialEdges();
        readNameList(parser, tokensLeft, objectNames, "object", reason);
    }
    if (!reason.empty()) {
        edgeNames_.clear();
        for (int& index : special_)
            index = -1;
        refused_ = true;
        logError("Area file %s is damaged and was not loaded: %s\n", fileName.c_str(), reason.c_str());
        return false;
    }
    for (const String& name : shaderNames) {
        AreaShaderInfo info;
        info.name = name;
        shaders_.push_back(info);
    }
    for (const String& name : objectNames) {
        AreaObjectInfo info;
        info.name = name;
        objects_.push_back(info);
    }

    int damaged = 0;
    int dropped = 0;
    String token;
    // Tokens outside a block are skipped until the next "block". After a dropped block the scan
    // goes on from where parseBlock() stopped, so later blocks can still be read.
    while (parser.readToken(token, true)) {
        if (token == "block" && !parseBlock(parser, fileName, damaged))
            ++dropped;
    }
    if (damaged > 0 || dropped > 0)
        logError("Area file %s is damaged: %d bad values replaced, %d unfinished blocks dropped\n", fileName.c_str(),
                 damaged, dropped);
    return true;
}

// Notes where each special name stands in this file's edge list, ignoring case. If a name occurs
// twice, the later index wins.
void AreaResource::findSpecialEdges()
{
    for (int i = 0; i < edgeNames_.count(); ++i)
        for (int which = 0; which < int(SpecialEdge::Count); ++which)
            if (edgeNames_[size_t(i)].compareNoCase(specialEdgeNames[which]) == 0)
                special_[which] = i;
}

// Accepts -1 (no shader) up to the last shader index. With 3 shaders, a value of 3 or -2 is stored
// as -1 and counted as damage.
void AreaResource::readTile(AreaBlock& block, int index, int value, int& damaged) const
{
    if (value < -1 || value >= shaders_.count()) {
        ++damaged;
        value = -1;
    }
    block.tiles[size_t(index)] = value;
}

// Reads one block, starting just after its "block" token. It joins blocks_ only once its name,
// brace, tiles and edges have all been read; before that, each early exit goes through drop(),
// which frees it. A missing closing brace at the end of the input doesn't drop it.
bool AreaResource::parseBlock(TextParser& parser, const String& fileName, int& damaged)
{
    (void)fileName;
    AreaBlock* block = new AreaBlock(blockTileWidth_, blockTileHeight_);
    auto drop = [&]() {
        delete block;
        return false;
    };
    if (!parser.readToken(block->name, true))
        return drop();

    // The rest of the name's line: weight, open sides, use limit and four flags.
    String value;
    // Reading stays on the name's line, so a shorter line simply leaves the remaining fields at
    // their defaults.
    for (int field = 0; field < 7 && parser.readToken(value, false); ++field) {
        switch (field) {
        case 0:
            block->weight = parseDecimal(value);
            break;
        case 1:
            block->openEdges = value.toInt();
            break;
        case 2:
            block->maxUse = value.toInt();
            break;
        case 3:
            block->alwaysHasMonsters = value.toInt() != 0;
            break;
        case 4:
            block->alwaysHasChest = value.toInt() != 0;
            break;
        case 5:
            block->isSpecialRoom = value.toInt() != 0;
            break;
        case 6:
            block->hasHouse = value.toInt() != 0;
            break;
        }
    }
    // The opening brace: any token stands for it.
    if (!parser.readToken(value, true))
        return drop();

    const int tileCount = blockTileWidth_ * blockTileHeight_;
    // Tiles are stored row by row, so the running number i equals column + row * width, the index
    // write() uses.
    for (int i = 0; i < tileCount; ++i) {
        int tile = 0;
        if (!parser.readInt(tile, true))
            return drop();
        readTile(*block, i, tile, damaged);
    }
    for (int& edge : block->edges) {
        if (!parser.readInt(edge, true))
            return drop();
        // Edge 0 is the fallback. A 0 in a file with no edge types is out of range too, but it is
        // already the fallback value, so it isn't counted as damage.
        if (edge < 0 || edge >= edgeNames_.count()) {
            if (edge != 0)
                ++damaged;
            edge = 0;
        }
    }

    // Object lines: column, storage row, object index and facing.
    while (parser.readToken(value, true) && value != "}") {
        // Numbers missing from the line stay 0, because the reads below don't cross into the next
        // line.
        int column = value.toInt();
        int row = 0;
        int object = 0;
        int facing = 0;
        parser.readInt(row, false);
        parser.readInt(object, false);
        parser.readInt(facing, false);
        // Skip anything else on the line so the next line starts fresh.
        while (parser.readToken(value, false)) {}
        // A position off the grid has no slot to go to, so the line is skipped without being
        // counted as damage.
        if (column < 0 || column >= blockTileWidth_ || row < 0 || row >= blockTileHeight_)
            continue;
        if (object < -1 || object >= objects_.count()) {
            ++damaged;
            object = -1;
        }
        if (facing < 0 || facing > 7) {
            ++damaged;
            facing = 4;
        }
        // A second line for the same tile overwrites the first.
        AreaBlockObject& slot = block->objects[size_t(column + row * blockTileWidth_)];
        slot.object = object;
        slot.facing = facing;
    }
    blocks_.push_back(block);
    return true;
}

// ---------------------------------------------------------------------------
// Loading through the resource manager

Resource* AreaResource::load(const String& fileName, char* data, int size, int)
{
    // Without game rules the size is 0, and parse() then refuses the file. The resource is
    // returned even so, empty and marked as refused, so callers can't take a returned pointer as
    // proof of a good file.
    GameRules* rules = GameRules::instance();
    AreaResource* resource = new AreaResource(rules ? rules->BlockTileWidth : 0, rules ? rules->BlockTileHeight : 0);
    resource->setKeepData(false);
    resource->parse(data, size, fileName);
    return resource;
}

// Gives an empty resource in the same refused state as a file that parse() turned down.
Resource* AreaResource::makePlaceholder(const String&)
{
    GameRules* rules = GameRules::instance();
    AreaResource* resource = new AreaResource(rules ? rules->BlockTileWidth : 0, rules ? rules->BlockTileHeight : 0);
    resource->setKeepData(false);
    resource->refused_ = true;
    return resource;
}

void AreaResource::registerLoader()
{
    if (ResourceManager* manager = ResourceManager::instance())
        manager->addFileProcessor("ara", &AreaResource::load, &AreaResource::makePlaceholder, 1, true, "", false,
                                  nullptr);
}

// ---------------------------------------------------------------------------
// Graphics. Only a program that draws installs a ground shader source; a
// server without one counts users and loads nothing.

void AreaResource::prepare()
{
    // Every call counts a user, but only the first one loads. Each prepare() needs its own
    // release().
    ++prepareCount_;
    if (prepared_)
        return;
    if (GroundShaderSource* source = GroundShaderSource::instance()) {
        for (AreaShaderInfo& shader : shaders_)
            source->getShader(shader.name, shader.handle);
        for (AreaObjectInfo& object : objects_)
            object.handle.loadResource(object.name);
    }
    // Must follow the shader loads above, since the detail handles are taken from the shaders' own
    // handles.
    applyGroundDetail();
    // Set even when no shader source is installed. A source installed later is therefore not
    // picked up until the last user has released and someone prepares again.
    prepared_ = true;
}

void AreaResource::release()
{
    --prepareCount_;
    if (prepared_ && prepareCount_ <= 0) {
        for (AreaShaderInfo& shader : shaders_) {
            shader.handle.release();
            shader.detailHandle.release();
        }
        for (AreaObjectInfo& object : objects_)
            object.handle.release();
        prepared_ = false;
    }
}

// Decides which shader each entry is really drawn with. It can be run again after a shader is
// added, because it first points each detail handle back at the shader's own handle and then
// applies the replacements afresh.
void AreaResource::applyGroundDetail()
{
    for (AreaShaderInfo& shader : shaders_)
        shader.detailHandle.loadResource(shader.handle);
    const GroundShaderSource* source = GroundShaderSource::instance();
    Database* database = Database::instance();
    if (!source || !database || baseName_.empty())
        return;
    // "GroundDetail<file>Low", "...Normal" or "...High" replaces shaders pair by pair, in list order.
    static const char* const detailNames[] = {"Low", "Normal", "High"};
    const int detail = source->getGroundDetail();
    // For a file named cave and detail 1 this is "GroundDetailcaveNormal"; a detail outside 0 to 2
    // gives plain "GroundDetailcave". Without such an entry the shaders stay as they are.
    const String entryName = "GroundDetail" + baseName_ + (detail >= 0 && detail <= 2 ? detailNames[detail] : "");
    const DatabaseEntry* entry = database->getEntry(entryName);
    if (!entry)
        return;
    Array<String> replaced, with;
    entry->getValues("Replace", replaced, true, true);
    entry->getValues("With", with, true, true);
    auto findShader = [this](const String& name) -> const AreaShaderInfo* {
        for (const AreaShaderInfo& shader : shaders_)
            if (shader.name.compareNoCase(name) == 0)
                return &shader;
        return nullptr;
    };
    // Pairs beyond the shorter list are ignored, and both names must be in this file's shader
    // list.
    for (size_t k = 0; k < replaced.size() && k < with.size(); ++k) {
        const AreaShaderInfo* from = findShader(replaced[k]);
        const AreaShaderInfo* to = findShader(with[k]);
        if (!from || !to)
            continue;
        const int fromHandle = from->handle.getIndex();
        // An unloaded shader has a negative index. Going on would match all the other unloaded
        // ones as well.
        if (fromHandle < 0)
            continue;
        // Compares the current detail handles, so pairs chain. With A replaced by B and then B by
        // C, the first pair turns A into B and the second turns both A and B into C.
        for (AreaShaderInfo& shader : shaders_)
            if (shader.detailHandle.getIndex() == fromHandle)
                shader.detailHandle.loadResource(to->handle);
    }
}

// ---------------------------------------------------------------------------
// Queries

const AreaBlock* AreaResource::getBlock(int index) const
{
    return index >= 0 && index < blocks_.count() ? blocks_[size_t(index)] : nullptr;
}

AreaBlock* AreaResource::getBlock(int index)
{
    return index >= 0 && index < blocks_.count() ? blocks_[size_t(index)] : nullptr;
}

int AreaResource::getBlockConnection(int block, BlockEdge edge) const
{
    const AreaBlock* b = getBlock(block);
    return b ? b->edges[int(edge)] : -1;
}

int AreaResource::getTileShader(int block, int x, int y) const
{
    const AreaBlock* b = getBlock(block);
    if (!b || !b->hasTile(x, y))
        return -1;
    return b->tiles[size_t(b->tileIndex(x, y))];
}

const String& AreaResource::getShaderName(int shader) const
{
    return shader >= 0 && shader < shaders_.count() ? shaders_[size_t(shader)].name : emptyName;
}

// Returns -1 for a missing block, tile or object, and then leaves facing untouched.
int AreaResource::getTileObject(int block, int x, int y, int& facing) const
{
    const AreaBlock* b = getBlock(block);
    if (!b || !b->hasTile(x, y))
        return -1;
    const AreaBlockObject& object = b->objects[size_t(b->tileIndex(x, y))];
    if (object.object == -1)
        return -1;
    facing = object.facing;
    return object.object;
}

const String& AreaResource::getObjectName(int object) const
{
    return object >= 0 && object < objects_.count() ? objects_[size_t(object)].name : emptyName;
}

// Gives the handle after ground detail replacement, which may belong to a different shader than
// getShaderName() reports for the same index.
int AreaResource::getShaderHandle(int shader) const
{
    return shader >= 0 && shader < shaders_.count() ? shaders_[size_t(shader)].detailHandle.getIndex() : -1;
}

const ResourceHandle& AreaResource::getObjectHandle(int object) const
{
    static const ResourceHandle none;
    return object >= 0 && object < objects_.count() ? objects_[size_t(object)].handle : none;
}

const String& AreaResource::getEdgeName(int index) const
{
    return index >= 0 && index < edgeNames_.count() ? edgeNames_[size_t(index)] : emptyName;
}

bool AreaResource::isSideOpen(int block, BlockEdge side) const
{
    const AreaBlock* b = getBlock(block);
    return b && (b->openEdges & (1 << int(side))) != 0;
}

// The check for a negative edge matters: an absent special name is also -1 and would otherwise
// match.
bool AreaResource::isClosedEdge(int edge) const
{
    return edge >= 0 &&
           (edge == special_[int(SpecialEdge::LevelEdgeClosed)] || edge == special_[int(SpecialEdge::Closed)]);
}

// Tells whether a block side of type edge may stand where required is asked for. The second
// argument is a real edge index, while the first may also be one of the require constants. The
// test isn't symmetric: a required door accepts cornerOnly, but a required cornerOnly refuses a
// door, so the arguments can't be swapped.
bool AreaResource::connectionMatches(int required, int edge) const
{
    // A special index is -1 when the file lacks the name; -1 is never an edge.
    auto is = [&](int value, SpecialEdge which) { return value >= 0 && value == special_[int(which)]; };
    if (required == requireClosed)
        return is(edge, SpecialEdge::LevelEdgeClosed) || is(edge, SpecialEdge::Closed);
    if (required == requireLevelEdgeOpen)
        return is(edge, SpecialEdge::LevelEdgeOpen);
    if (required == requireBottleneck)
        return is(edge, SpecialEdge::LevelBottleneck);
    // A free side, a door or a wall goes with everything except the three kinds reserved for the
    // level's border and bottlenecks.
    if (required == requireNothing || is(required, SpecialEdge::Door) || is(required, SpecialEdge::Wall))
        return !is(edge, SpecialEdge::LevelEdgeClosed) && !is(edge, SpecialEdge::LevelEdgeOpen) &&
               !is(edge, SpecialEdge::LevelBottleneck);
    if (is(required, SpecialEdge::BottomOpen) || is(required, SpecialEdge::LeftOpen))
        return edge == required || is(edge, SpecialEdge::CornerOnly) || is(edge, SpecialEdge::Door) ||
               is(edge, SpecialEdge::Wall);
    if (is(required, SpecialEdge::CornerOnly))
        return is(edge, SpecialEdge::BottomOpen) || is(edge, SpecialEdge::LeftOpen);
    return edge == required || is(edge, SpecialEdge::Door) || is(edge, SpecialEdge::Wall);
}

// Picks a random block whose sides all fit, in proportion to weight, and returns -1 when none
// does. The caller must pass the same useCounts for the whole layout, or maxUse limits nothing
// beyond a single call.
int AreaResource::chooseBlock(const int required[blockEdgeCount], Array<int>& useCounts) const
{
    if (useCounts.count() != blocks_.count())
        useCounts.resize(blocks_.size(), 0);
    auto fits = [&](int index) {
        const AreaBlock* block = blocks_[size_t(index)];
        // A maxUse of 0 or less means no limit.
        if (block->maxUse > 0 && useCounts[size_t(index)] >= block->maxUse)
            return false;
        for (int side = 0; side < blockEdgeCount; ++side)
            if (!connectionMatches(required[side], block->edges[side]))
                return false;
        return true;
    };
    float total = 0.0f;
    bool any = false;
    for (int i = 0; i < blocks_.count(); ++i)
        if (fits(i)) {
            total += blocks_[size_t(i)]->weight;
            any = true;
        }
    if (!any)
        return -1;
    // With fitting weights 1 and 3 the total is 4. A draw of 2.5 passes over the first block (sum
    // 1) and takes the second (sum 4). Both loops see the same fitting blocks, because a use is
    // counted only after the choice is made.
    float r = Random::getFloat(total, 2);
    float sum = 0.0f;
    for (int i = 0; i < blocks_.count(); ++i)
        if (fits(i)) {
            sum += blocks_[size_t(i)]->weight;
            if (sum >= r) {
                ++useCounts[size_t(i)];
                return i;
            }
        }
    return -1;
}

// ---------------------------------------------------------------------------
// Editing and saving

AreaBlock* AreaResource::addBlock()
{
    AreaBlock* block = new AreaBlock(blockTileWidth_, blockTileHeight_);
    blocks_.push_back(block);
    return block;
}

void AreaResource::deleteBlock(int index)
{
    if (index >= 0 && index < blocks_.count())
        blocks_.deleteAtIndex(index);
}

// Returns the index of the name, adding it only if it is new. The comparison is exact, while the
// ground detail lookup ignores case.
int AreaResource::addShader(const String& shaderName)
{
    for (int i = 0; i < shaders_.count(); ++i)
        if (shaders_[size_t(i)].name == shaderName)
            return i;
    AreaShaderInfo info;
    info.name = shaderName;
    shaders_.push_back(info);
    // One painted in while the area is drawn is loaded as the file's are.
    if (prepared_)
        if (GroundShaderSource* source = GroundShaderSource::instance()) {
            source->getShader(shaderName, shaders_.back().handle);
            // Run for the whole list, since the new shader may complete a replacement pair that
            // was skipped before.
            applyGroundDetail();
        }
    return shaders_.count() - 1;
}

int AreaResource::addObject(const String& modelName)
{
    for (int i = 0; i < objects_.count(); ++i)
        if (objects_[size_t(i)].name == modelName)
            return i;
    AreaObjectInfo info;
    info.name = modelName;
    objects_.push_back(info);
    if (prepared_ && GroundShaderSource::instance())
        objects_.back().handle.loadResource(modelName);
    return objects_.count() - 1;
}

void AreaResource::setTileShader(int block, int x, int y, const String& shaderName)
{
    AreaBlock* b = getBlock(block);
    // The tile is checked first, so a position off the block doesn't add an unused name to the
    // shader list.
    if (b && b->hasTile(x, y))
        b->tiles[size_t(b->tileIndex(x, y))] = addShader(shaderName);
}

void AreaResource::setTileObject(int block, int x, int y, const String& modelName, int facing)
{
    AreaBlock* b = getBlock(block);
    // A facing outside 0 to 7 becomes 4, the same fallback parseBlock() uses.
    if (b && b->hasTile(x, y))
        b->objects[size_t(b->tileIndex(x, y))] = {addObject(modelName), facing >= 0 && facing <= 7 ? facing : 4};
}

void AreaResource::clearTileObject(int block, int x, int y)
{
    AreaBlock* b = getBlock(block);
    // The facing is left behind, but with object at -1 neither getTileObject() nor write() looks
    // at it.
    if (b && b->hasTile(x, y))
        b->objects[size_t(b->tileIndex(x, y))].object = -1;
}

int AreaResource::findEdgeName(const String& name) const
{
    return edgeNames_.find(name);
}

void AreaResource::addEdgeName(const String& name)
{
    if (findEdgeName(name) != -1)
        return;
    edgeNames_.push_back(name);
    // The new name may be one of the special ones, which connectionMatches() knows only by its
    // noted index.
    findSpecialEdges();
}

void AreaResource::removeEdgeName(const String& name)
{
    int index = findEdgeName(name);
    if (index == -1)
        return;
    // Blocks store edge indexes, so they are renumbered before the name goes. Removing index 2
    // turns a 2 into 0, the fallback edge, and a 5 into 4.
    for (AreaBlock* block : blocks_)
        for (int& edge : block->edges) {
            if (edge == index)
                edge = 0;
            else if (edge > index)
                --edge;
        }
    edgeNames_.removeAtIndex(index);
}

// Drops shaders and objects that no block uses. The use counts are rebuilt from the blocks here,
// so they needn't be kept up to date during editing.
void AreaResource::pruneUnused()
{
    for (AreaShaderInfo& shader : shaders_)
        shader.useCount = 0;
    for (AreaObjectInfo& object : objects_)
        object.useCount = 0;
    for (const AreaBlock* block : blocks_) {
        for (int tile : block->tiles)
            if (tile >= 0 && tile < shaders_.count())
                ++shaders_[size_t(tile)].useCount;
        for (const AreaBlockObject& object : block->objects)
            if (object.object >= 0 && object.object < objects_.count())
                ++objects_[size_t(object.object)].useCount;
    }
    // Goes from the end down, so a removal shifts only entries already dealt with and i stays
    // valid. With shader 1 of three unused, tiles holding 2 become 1. No tile can hold i itself,
    // as its count is 0.
    for (int i = shaders_.count() - 1; i >= 0; --i) {
        if (shaders_[size_t(i)].useCount > 0)
            continue;
        for (AreaBlock* block : blocks_)
            for (int& tile : block->tiles)
                if (tile > i)
                    --tile;
        shaders_.removeAtIndex(i);
    }
    for (int i = objects_.count() - 1; i >= 0; --i) {
        if (objects_[size_t(i)].useCount > 0)
            continue;
        for (AreaBlock* block : blocks_)
            for (AreaBlockObject& object : block->objects)
                if (object.object > i)
                    --object.object;
        objects_.removeAtIndex(i);
    }
}

// Lists go out in the order parse() expects: shaders, edge types, objects. Pruning comes first and
// changes the resource itself, so shader and object indexes a caller kept from before may no
// longer be right. Edge types are written even when unused.
String AreaResource::write()
{
    pruneUnused();
    String out;
    out.appendFormat("%d\n", shaders_.count());
    for (const AreaShaderInfo& shader : shaders_)
        out.appendFormat("%s\n", shader.name.c_str());
    out += "\n";
    out.appendFormat("%d\n", edgeNames_.count());
    for (const String& name : edgeNames_)
        out.appendFormat("%s\n", name.c_str());
    out += "\n";
    out.appendFormat("%d\n", objects_.count());
    for (const AreaObjectInfo& object : objects_)
        out.appendFormat("%s\n", object.name.c_str());
    out += "\n";
    for (const AreaBlock* block : blocks_) {
        block->write(out);
        out += "\n";
    }
    return out;
}

bool AreaResource::save(const String& path)
{
    // Builds the text before the path is checked, so unused names are pruned even if the save then
    // fails.
    String text = write();
    FileSystem* files = FileSystem::instance();
    bool written = files && FileSystem::checkName(path) &&
                   files->writeTextFile(path, files->getExpansionKind(path), text);
    if (!written) {
        DebugSystem::beep();
        logWarning("%s not saved correctly\n", path.c_str());
        return false;
    }
    return true;
}
