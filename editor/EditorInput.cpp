// The area editor's keys, mouse painting, per-frame update and drawing.

#include <algorithm>

#include "editor/Editor.h"
#include "foundation/Random.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/ModelSurfaces.h"
#include "render/RenderSurface.h"
#include "render/Shader.h"
#include "render/ShaderSystem.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "world/AreaFile.h"
#include "world/Level.h"

namespace {

// handleKey compares these with the key value it is handed, so they have to stay in the numbering
// its callers use.
constexpr int keyHome = 199;
constexpr int keyUp = 200;
constexpr int keyLeft = 203;
constexpr int keyRight = 205;
constexpr int keyEnd = 207;
constexpr int keyDown = 208;
constexpr int buttonLeft = 0;
constexpr int buttonRight = 1;
// The graphics system's empty-tile texture.
constexpr int emptyTileTextureKind = 10;

// Gives null when no GameRules exists, which is why the helpers below each supply a fallback.
const GameRules* rules()
{
    return GameRules::instance();
}

// The fallback is 1 and not 0 because mouseToTile divides by the result.
float tileSize()
{
    return rules() ? float(rules()->TileSize) : 1.0f;
}

// Without rules the level is 0 tiles wide, so in the full-level view mouseToTile and paintTile
// reject every position and drawLevel's loops do not run.
int levelTilesWide()
{
    return rules() ? rules()->LevelTileWidth : 0;
}

int levelTilesHigh()
{
    return rules() ? rules()->LevelTileHeight : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Input

void Editor::mouseToTile(int screenX, int screenY, int& tileX, int& tileY) const
{
    // -1 is the mark for "on no tile" that the callers test, so it is set first and each early
    // return leaves it in place.
    tileX = tileY = -1;
    // A coordinate of -1 asks for the current pointer position; updateHover and drawLevel pass -1
    // for both.
    if ((screenX == -1 || screenY == -1) && host_.pointer)
        host_.pointer(screenX, screenY);
    float worldX = 0.0f, worldY = 0.0f;
    if (!host_.screenToWorld || !host_.screenToWorld(screenX, screenY, lookAt_, worldX, worldY))
        return;
    // For instance, with tiles of 64 units a world x of 130 gives 130 / 64 = 2.03, which is tile
    // 2.
    const int x = int(worldX / tileSize());
    const int y = int(worldY / tileSize());
    // Truncation toward zero puts -0.5 on tile 0: a point left of or below the origin is on no tile.
    if (worldX < 0.0f || worldY < 0.0f)
        return;
    // The result counts tiles across the level in the full-level view and tiles of the shown block
    // otherwise. paintTile and updateHover read it by the same variable, so the three must agree
    // on the mode.
    const bool full = fullLevelVar_.getBool();
    const int width = full ? levelTilesWide() : (rules() ? rules()->BlockTileWidth : 0);
    const int height = full ? levelTilesHigh() : (rules() ? rules()->BlockTileHeight : 0);
    if (x < 0 || x >= width || y < 0 || y >= height)
        return;
    tileX = x;
    tileY = y;
}

// The result tells the caller whether the key was consumed. While the editor is active the arrow
// keys, Home and End move the camera target, and other key presses are passed on.
bool Editor::handleKey(int key, bool down, bool /*repeat*/)
{
    if (!active_)
        return false;
    // Releases are consumed whatever the key, including those whose press was passed on.
    if (!down)
        return true;
    const float tile = tileSize();
    const float levelWidth = float(levelTilesWide()) * tile;
    const float levelHeight = float(levelTilesHigh()) * tile;
    switch (key) {
    case keyUp:
        // A step that would leave the level is dropped, not shortened: with tiles of 100 and a
        // level height of 1000, a press at y = 950 would reach 1050, so y stays at 950.
        if (lookAt_.y + tile <= levelHeight)
            lookAt_.y += tile;
        break;
    case keyDown:
        if (lookAt_.y - tile >= 0.0f)
            lookAt_.y -= tile;
        break;
    case keyLeft:
        if (lookAt_.x - tile >= 0.0f)
            lookAt_.x -= tile;
        break;
    case keyRight:
        if (lookAt_.x + tile <= levelWidth)
            lookAt_.x += tile;
        break;
    case keyHome:
        // goHome takes care of the view by itself, so this case returns before the shared
        // resetCamera call.
        goHome();
        return true;
    case keyEnd:
        // End goes to the far corner of the level, the largest x and y the arrow keys can reach.
        lookAt_.level = -1;
        lookAt_.x = levelWidth;
        lookAt_.y = levelHeight;
        lookAt_.z = 0.0f;
        break;
    default:
        return false;
    }
    resetCamera();
    return true;
}

// Handles both real clicks and the repeats that update sends while a button is held, so everything
// here must tolerate being run once a frame. A press either picks the name under the pointer or
// paints with the current selection.
bool Editor::handleMouseButton(int button, bool down, int x, int y)
{
    if (!active_ || (button != buttonLeft && button != buttonRight))
        return false;
    if (!down) {
        // Removing the hook ends the stroke, because update repeats the painting only while
        // mouseHookInstalled_ is set.
        if (mouseHookInstalled_) {
            if (host_.setMouseHook)
                host_.setMouseHook(false);
            mouseHookInstalled_ = false;
        }
        return true;
    }
    // With Control held the click paints nothing. It copies the name that updateHover last stored
    // for the tile under the pointer into the object variable, or into the texture variable
    // belonging to the button used.
    if (host_.isControlDown && host_.isControlDown()) {
        const String picked = highlightInfoVar_.getString();
        if (!textureMode_)
            object_.var.setString(picked);
        else if (button == buttonLeft)
            texture_.var.setString(picked);
        else
            textureAlt_.var.setString(picked);
        return true;
    }

    String name;
    if (textureMode_) {
        // Both selections are refreshed whichever button was pressed, but only the chosen one must
        // be valid. The name painted is its loaded field, not the text of its variable.
        reloadTexture(texture_);
        reloadTexture(textureAlt_);
        Selection& chosen = button == buttonLeft ? texture_ : textureAlt_;
        if (!chosen.handle.isValid())
            return false;
        name = chosen.loaded;
    } else {
        // A failed object load stops the left button only, since the right button clears objects
        // and needs no name.
        if (!reloadObject() && button == buttonLeft)
            return false;
        name = object_.loaded;
    }
    const bool full = fullLevelVar_.getBool();
    AreaResource* area = getArea();
    // Painting needs an area and, outside the full-level view, a current block. paintTile relies
    // on this check and uses the area without testing it again.
    if (!area || (currentBlock_ < 0 && !full))
        return false;

    int tileX = -1, tileY = -1;
    mouseToTile(x, y, tileX, tileY);
    // Objects are placed one tile at a time; textures use the brush. A brushSize_ of 1 runs from
    // -1 to 1 on both axes and so covers 3 x 3 = 9 tiles.
    const int radius = textureMode_ ? brushSize_ : 0;
    if (tileX >= 0)
        for (int dx = -radius; dx <= radius; ++dx)
            for (int dy = -radius; dy <= radius; ++dy)
                paintTile(tileX + dx, tileY + dy, textureMode_, button, name);
    clean_ = false;
    // Done once after the whole brush, not once for each painted tile.
    level_->resetCollision();
    // The hook starts the drag: from the next update on, held buttons keep painting at the
    // pointer's new position until a release arrives.
    if (!mouseHookInstalled_) {
        if (host_.setMouseHook)
            host_.setMouseHook(true);
        mouseHookInstalled_ = true;
    }
    return true;
}

// Changes one tile, given in the numbering of the current view. Positions that fall on no tile are
// skipped silently, which lets a brush hang over the edge: with radius 1 at tile 0, 0 of the
// level, five of the nine positions are dropped here.
void Editor::paintTile(int x, int y, bool textureMode, int button, const String& name)
{
    AreaResource* area = getArea();
    int block = currentBlock_, localX = x, localY = y;
    if (fullLevelVar_.getBool()) {
        if (x < 0 || x >= levelTilesWide() || y < 0 || y >= levelTilesHigh())
            return;
        int column = 0, row = 0, cell = 0;
        // The area stores tiles by block, so a level position is split into the block's cell and a
        // position inside that block.
        level_->tileToBlock(x, y, column, row, cell, localX, localY);
        if (column < 0 || column >= Level::getBlocksPerRow() || row < 0 || row >= Level::getBlocksPerColumn())
            return;
        block = level_->getBlockAt(cell);
        // A cell may hold no block, and then there is nothing to paint on.
        if (block < 0)
            return;
    } else {
        const AreaBlock* shown = area->getBlock(block);
        if (!shown || !shown->hasTile(x, y))
            return;
    }
    if (textureMode) {
        area->setTileShader(block, localX, localY, name);
        // Takes the view's x and y, not the local ones, because the level's tiles are addressed
        // that way, as in drawLevel. Neighbours are included since blended ground depends on the
        // tiles around it.
        level_->invalidateTilesAround(x, y);
    } else if (button == buttonRight) {
        area->clearTileObject(block, localX, localY);
    } else {
        // The facing is drawn anew for each tile and each repeat, so holding the button over a
        // tile keeps turning its object while random rotation is on.
        const int facing = randomRotationVar_.getBool() ? int(Random::getInt(8, 0)) : objectFacing_;
        area->setTileObject(block, localX, localY, name, facing);
    }
}

// ---------------------------------------------------------------------------
// The frame

void Editor::update()
{
    // The key hook is claimed again whenever it is found missing, so losing it to another handler
    // lasts until the next update.
    if (host_.hasKeyHook && host_.setKeyHook && !host_.hasKeyHook())
        host_.setKeyHook(true);
    if (mouseHookInstalled_) {
        int x = -1, y = -1;
        if (host_.pointer)
            host_.pointer(x, y);
        // The flag is tested again for each button because handleMouseButton can change it during
        // the loop.
        for (int button : {buttonLeft, buttonRight})
            if (mouseHookInstalled_ && host_.isButtonDown && host_.isButtonDown(button))
                handleMouseButton(button, true, x, y);
    }
    // The full level is prepared before updateHover runs below, which looks up blocks in it.
    if (fullLevelVar_.hasChanged()) {
        prepareFullLevel();
        fullLevelVar_.clearChanged();
    }
    if (currentBlock_ >= 0)
        applyBlockVariables();
    updateHover();
}

void Editor::updateHover()
{
    // Cleared before anything can return early, so a pointer off the map leaves no old name for a
    // Control click to pick up.
    highlightInfoVar_.setString(String());
    tileLocationVar_.setString(String());
    int x = -1, y = -1;
    mouseToTile(-1, -1, x, y);
    const AreaResource* area = getArea();
    if (x < 0 || !area)
        return;
    int block = currentBlock_, localX = x, localY = y;
    if (fullLevelVar_.getBool()) {
        int column = 0, row = 0, cell = 0;
        level_->tileToBlock(x, y, column, row, cell, localX, localY);
        // Until the full level is ready its cells are not consulted and the block counts as none.
        block = levelReady_ ? level_->getBlockAt(cell) : -1;
    }
    String name;
    if (textureMode_) {
        const int shader = area->getTileShader(block, localX, localY);
        if (shader >= 0)
            name = area->getShaderName(shader);
    } else {
        int facing = 0;
        const int object = area->getTileObject(block, localX, localY, facing);
        if (object >= 0)
            name = area->getObjectName(object);
    }
    highlightInfoVar_.setString(name);
    // The location is the tile's lower corner in world units: tile 3, 2 with a tile size of 64 is
    // written as "192 128".
    tileLocationVar_.setString(formatString("%.0f %.0f", float(x) * tileSize(), float(y) * tileSize()));
}

void Editor::draw()
{
    if (!active_)
        return;
    // Input and hover state are brought up to date as part of drawing, so an inactive editor does
    // neither.
    update();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!graphics)
        return;
    graphics->setCamera(lookAt_, eye_, graphics->getZoom(true), false);
    // Blue is set for this one clear and black put back at once, so later clears are unaffected.
    // With no area or block to show, the blue background is what remains.
    graphics->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    graphics->clearBuffers();
    graphics->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    graphics->clearRenderSurfaces();
    if (!getArea() || (currentBlock_ < 0 && !fullLevelVar_.getBool()))
        return;
    drawLevel();
    // The queued tiles and models are drawn before the overlays, which issue their vertices
    // directly and would otherwise be covered.
    graphics->drawSurfaces();
    if (graphics->getShowCollisionGrid() != 0)
        drawGridOverlay(false);
    if (graphics->getShowSightCollisionGrid() != 0)
        drawGridOverlay(true);
}

void Editor::drawLevel()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    RenderSurfaceQueue* surfaces = graphics->getRenderSurfaces();
    ModelDrawing* models = graphics->getModelDrawing();
    AreaResource* area = getArea();
    if (!surfaces)
        return;
    // Looked up on first use and tried again each frame for as long as the handle is invalid;
    // until then the hover outline is simply left out.
    if (!outlineShader_.isValid())
        ShaderSystem::lookUpShader("EditorOutline.tga", outlineShader_, int(ShaderKind::Interface));
    const bool full = fullLevelVar_.getBool();
    // Puts the one block into level_ before the loop, because the blended branch and the grid
    // overlay read level_ with coordinates counted from the block's corner.
    if (!full)
        level_->showSingleBlock(area, currentBlock_);
    int hoverX = -1, hoverY = -1;
    mouseToTile(-1, -1, hoverX, hoverY);
    const int width = full ? levelTilesWide() : area->getBlockTileWidth();
    const int height = full ? levelTilesHigh() : area->getBlockTileHeight();
    const float tile = tileSize();
    const Color white(1.0f, 1.0f, 1.0f);
    const ResourceHandle& empty = graphics->getNamedTexture(emptyTileTextureKind);
    const bool blended = graphics->useBlendedTiles();
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const Vector3 lower(float(x) * tile, float(y) * tile, 0.0f);
            const Vector3 upper(float(x + 1) * tile, float(y + 1) * tile, 0.0f);
            // The block and tile of the area shown here.
            int block = currentBlock_, localX = x, localY = y;
            if (full) {
                int column = 0, row = 0, cell = 0;
                level_->tileToBlock(x, y, column, row, cell, localX, localY);
                block = level_->getBlockAt(cell);
            }
            const int shader = area->getTileShader(block, localX, localY);
            if (blended) {
                const Tile* ground = shader >= 0 ? level_->getTile(x, y) : nullptr;
                // A tile without usable ground still gets the empty texture, so the grid has no
                // holes.
                if (ground && ground->shader.isValid())
                    surfaces->addBlendedTileSurface(lower, upper, ground, false);
                else
                    surfaces->addTileSurface(lower, upper, empty, false, false, white, 1.0f);
            } else {
                const int handle = shader >= 0 ? area->getShaderHandle(shader) : -1;
                ResourceManager* resources = ResourceManager::instance();
                // The cast gives null for a resource that is not a shader, and the tile then falls
                // back to the empty texture too.
                auto* plain = handle >= 0 && resources ? dynamic_cast<Shader*>(resources->getLoadedResource(handle))
                                                       : nullptr;
                if (plain) {
                    surfaces->addTileSurface(lower, upper, plain, false, false, white, 1.0f);
                } else {
                    surfaces->addTileSurface(lower, upper, empty, false, false, white, 1.0f);
                }
            }
            int facing = 0;
            const int object = area->getTileObject(block, localX, localY, facing);
            if (object >= 0 && models) {
                auto* model = dynamic_cast<ModelResource*>(area->getObjectHandle(object).getResource());
                if (model) {
                    ModelPlacement placement;
                    placement.model = model;
                    placement.skin = model->getSkin();
                    // The half tile centres the model: on tile 2 with a size of 64 it stands at
                    // 2.5 * 64 = 160.
                    placement.position = Position3(-1,
                                                   Vector3((float(x) + 0.5f) * tile, (float(y) + 0.5f) * tile, 0.0f));
                    Vector3 forward, right, up;
                    // The stored facing is clamped so that the cast yields one of the eight grid
                    // directions.
                    Math::getDirectionAxes(forward, right, up, GridDirection(std::clamp(facing, 0, 7)));
                    placement.rotation.setRow(0, forward);
                    placement.rotation.setRow(1, right);
                    placement.rotation.setRow(2, up);
                    placement.facing = facing;
                    placement.alpha = 1.0f;
                    models->addModel(placement);
                }
            }
            // Queued after the tile's ground and model so that the outline belongs on top of them.
            if (x == hoverX && y == hoverY && outlineShader_.isValid())
                surfaces->addTileSurface(lower, upper, outlineShader_, false, false, white, 1.0f);
        }
}

// Marks the corner of each collision cell with a small square, white where free and red where
// blocked, for either movement or sight.
void Editor::drawGridOverlay(bool sight)
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    const GameRules* r = rules();
    if (!graphics || !r || r->GridSize <= 0.0f)
        return;
    const float grid = float(r->GridSize);
    // At least one cell per tile, even if the grid is coarser than the tiles. Tiles of 64 on a
    // grid of 16 give 4, so a block 16 tiles wide has 64 columns.
    const int cellsPerTile = std::max(1, int(tileSize() / grid));
    int firstColumn = 0, endColumn = cellsPerTile * r->BlockTileWidth;
    int firstRow = 0, endRow = cellsPerTile * r->BlockTileHeight;
    if (fullLevelVar_.getBool()) {
        const int cx = int(lookAt_.x / grid), cy = int(lookAt_.y / grid);
        const int across = level_->getCellsPerRow(), down = level_->getCellsPerColumn();
        // In the full-level view only the surroundings of the camera are marked, one block's worth
        // of cells to each side. endColumn and endRow serve as that reach here and may be
        // overwritten only after all four limits are known. With a reach of 64 and the camera in
        // column 100 of 1000, columns run from 36 up to 164.
        firstColumn = std::clamp(cx - endColumn, 0, std::max(0, across - 1));
        firstRow = std::clamp(cy - endRow, 0, std::max(0, down - 1));
        const int lastColumn = std::clamp(cx + endColumn, 0, std::max(0, across - 1));
        const int lastRow = std::clamp(cy + endRow, 0, std::max(0, down - 1));
        endColumn = lastColumn;
        endRow = lastRow;
    }
    graphics->resetGLState();
    graphics->loadWorldModelView();
    const GLFunctions& g = gl();
    // A white texture leaves the vertex colours unchanged. A negative name is raised to 0 before
    // the conversion to an unsigned type.
    g.BindTexture(GL_TEXTURE_2D, GLuint(std::max(0, graphics->getWhiteTextureName())));
    g.Begin(GL_TRIANGLES);
    for (int i = firstRow; i < endRow; ++i)
        for (int j = firstColumn; j < endColumn; ++j) {
            const bool blocked = sight ? level_->isCellSightBlocked(j, i) : level_->isCellBlocked(j, i);
            g.Color4f(1.0f, blocked ? 0.0f : 1.0f, blocked ? 0.0f : 1.0f, 1.0f);
            // Each square is 4 units wide, centred on the cell's corner, and lifted 2 units above
            // the ground; two triangles make it up.
            const float x0 = float(j) * grid - 2.0f, x1 = float(j) * grid + 2.0f;
            const float y0 = float(i) * grid - 2.0f, y1 = float(i) * grid + 2.0f;
            g.Vertex3f(x0, y0, 2.0f);
            g.Vertex3f(x1, y0, 2.0f);
            g.Vertex3f(x1, y1, 2.0f);
            g.Vertex3f(x0, y0, 2.0f);
            g.Vertex3f(x1, y1, 2.0f);
            g.Vertex3f(x0, y1, 2.0f);
        }
    g.End();
    graphics->getStateCache().setDepthTest(true, false);
}
