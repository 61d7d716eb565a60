// The world map's levels: exploring, uncovering by sight, revealing, gates
// and the commands. The file is in WorldMapFile.cpp, the open map in
// WorldMapView.cpp.

#include "ui/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/LogSystem.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"
#include "world/Level.h"
#include "world/World.h"

// The one instance, null before create() and again after destroy(). The console commands and the
// UI reload callback reach the map through this pointer and test it for null at each run, so they
// do nothing while no map exists.
WorldMap* WorldMap::instance_ = nullptr;

void WorldMap::create()
{
    if (!instance_)
        instance_ = new WorldMap();
}

void WorldMap::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

WorldMap::WorldMap() = default;

WorldMap::~WorldMap()
{
    deleteLevelMaps();
}

// Clamps the sizes so that later divisions by the tile size and by the level's width have no zero
// divisor. Each level's pixels are sized from mapSide_ when they are made and indexed with the
// current mapSide_, so the geometry has to be set before the first getLevelMap() call creates one.
void WorldMap::setGeometry(const MapGeometry& geometry)
{
    geometry_ = geometry;
    geometry_.tilesWide = std::max(1, geometry.tilesWide);
    geometry_.tilesHigh = std::max(1, geometry.tilesHigh);
    // Written as a negated comparison so that a NaN is replaced too, along with zero and negative
    // sizes.
    if (!(geometry_.tileSize > 0.0f))
        geometry_.tileSize = 1.0f;
    // A map is square, as wide as a level; a level taller than wide keeps only these rows.
    mapSide_ = geometry_.tilesWide;
}

// Takes the geometry from the game rules if they exist by now; otherwise the geometry already held
// stays in force.
void WorldMap::init()
{
    if (const GameRules* rules = GameRules::instance()) {
        MapGeometry geometry;
        geometry.tileSize = rules->TileSize;
        geometry.tilesWide = rules->LevelTileWidth;
        geometry.tilesHigh = rules->LevelTileHeight;
        setGeometry(geometry);
    }
    drawWorldMapVar_.bind("drawWorldMap", "0");
    showZoneNamesVar_.bind("wm_showZoneNames", "1");
    registerCommands();
    stairsUp_.set("Textures/UI/stairsUp.tga", false);
    stairsDown_.set("Textures/UI/stairsDown.tga", false);
    rebuildUI();
    // The callback captures nothing and looks up instance_ when it runs, so a reload after
    // destroy() finds null and not a deleted map.
    if (UISystem* ui = UISystem::instance())
        ui->addReloadCallback([] {
            if (instance_)
                instance_->rebuildUI();
        });
}

void WorldMap::registerCommands()
{
    // The flag is set only once a command system was found, so a call made too early can be
    // repeated, while a later call does not add the commands twice.
    CommandSystem* commands = CommandSystem::instance();
    if (!commands || commandsRegistered_)
        return;
    commandsRegistered_ = true;
    // Typed or bound lines only: none of these may come from a peer.
    commands->addCommand(
        "clearMap",
        [](const Array<String>&) {
            if (instance_)
                instance_->clearViewedLevel();
        },
        "", "", "Clears the current map", false);
    commands->addCommand(
        "showMapAbove",
        [](const Array<String>&) {
            if (instance_)
                instance_->showLevelAbove();
        },
        "", "", "Shows the map above the current show level", false);
    commands->addCommand(
        "showMapBelow",
        [](const Array<String>&) {
            if (instance_)
                instance_->showLevelBelow();
        },
        "", "", "Shows the map below the current show level", false);
}

// ---------------------------------------------------------------- levels

void WorldMap::deleteLevelMaps()
{
    for (LevelMap*& map : levelMaps_) {
        if (map)
            releaseTexture(*map);
        delete map;
        map = nullptr;
    }
    levelMaps_.clear();
}

// Forgets the player's last cell along with the view state. With -1 stored there, the next
// uncoverAround() can't take the player for standing still and works out the sight again.
void WorldMap::resetView()
{
    needsLayout_ = true;
    verticalRange_ = 0;
    horizontalRange_ = 0;
    highlightedBlip_ = -1;
    lastPlayerLevel_ = lastPlayerColumn_ = lastPlayerRow_ = -1;
    levelOffset_ = 0;
}

void WorldMap::reset()
{
    deleteLevelMaps();
    resetView();
}

// Maps are made on first use and owned through levelMaps_, whose index is the level number; levels
// skipped over stay null. With create false, a missing map gives null. There is no upper limit
// here, so a caller with a level number from outside has to bound it first, as
// recordGatePosition() does.
LevelMap* WorldMap::getLevelMap(int level, bool create)
{
    if (level < 0)
        return nullptr;
    if (level < int(levelMaps_.size()) && levelMaps_[level])
        return levelMaps_[level];
    if (!create)
        return nullptr;
    if (level >= int(levelMaps_.size()))
        levelMaps_.resize(size_t(level) + 1, nullptr);
    // Four bytes per cell, three for the colour and the fourth for how far the cell is explored.
    // All zero therefore means black and unseen. A side of 48 cells takes 48 * 48 * 4 = 9216
    // bytes.
    auto* map = new LevelMap;
    map->pixels.assign(size_t(mapSide_) * size_t(mapSide_) * 4, 0);
    levelMaps_[level] = map;
    return map;
}

const LevelMap* WorldMap::findLevelMap(int level) const
{
    return level >= 0 && level < int(levelMaps_.size()) ? levelMaps_[level] : nullptr;
}

// Gives the stored alpha of one cell as 0 to 1. A negative level, a level without a map and a cell
// outside the square all read as unexplored, so callers can ask for neighbours past the edge. Pass
// resolved as true when the level is already the one that holds this cell; otherwise resolveCell
// picks it.
float WorldMap::getExploredRaw(int level, int column, int row, bool resolved) const
{
    if (level < 0)
        return 0.0f;
    if (!resolved)
        level = queries_.resolveCell ? queries_.resolveCell(level, column, row) : level;
    const LevelMap* map = findLevelMap(level);
    if (!map || column < 0 || row < 0 || column >= mapSide_ || row >= mapSide_)
        return 0.0f;
    return float(map->pixels[size_t(column + row * mapSide_) * 4 + 3]) / 255.0f;
}

// Smooths the raw value with the neighbours. The cell counts for half, and the best of its four
// corners, each made of the three cells around it, for the other half. A fully seen cell with
// unseen neighbours gives (0 + 3) / 6 = 0.5; once one corner is fully seen too, it gives (3 + 3) /
// 6 = 1.
float WorldMap::getExploredValue(int level, int column, int row, bool resolved) const
{
    const float e = getExploredRaw(level, column, row, resolved);
    // Neighbours are resolved one by one, even when the cell itself came resolved, because a
    // neighbour may belong to another level.
    auto raw = [&](int dx, int dy) { return getExploredRaw(level, column + dx, row + dy, false); };
    const float s1 = raw(-1, 0) + raw(-1, 1) + raw(0, 1);
    const float s2 = raw(0, 1) + raw(1, 1) + raw(1, 0);
    const float s3 = raw(1, 0) + raw(1, -1) + raw(0, -1);
    const float s4 = raw(0, -1) + raw(-1, -1) + raw(-1, 0);
    const float value = (std::max(std::max(s1, s2), std::max(s3, s4)) + 3.0f * e) / 6.0f;
    // Snaps nearly full values to 1. Without this, cells stored as 254 by writeTexel() would come
    // out slightly below fully explored.
    return value >= 0.95f ? 1.0f : value;
}

float WorldMap::getExploredValueAt(const Position& position) const
{
    // A position on no level counts as explored here, whereas getExploredValueOfPoint() gives 0
    // for a negative level.
    if (position.level < 0)
        return 1.0f;
    // Rounds down instead of cutting off the fraction: x at minus half a tile must give column -1,
    // outside the map, and not column 0.
    const int column = int(std::floor(position.x / geometry_.tileSize));
    const int row = int(std::floor(position.y / geometry_.tileSize));
    return getExploredValue(position.level, column, row, false);
}

// Writes one cell on whichever level resolveCell assigns it to, creating that map if needed. The
// alpha is stored as given, even if it is lower than the old one; uncoverAround() makes its own
// comparison before writing. Returns false if the cell lies outside the map.
bool WorldMap::paintCell(int level, int column, int row, uint8_t alpha)
{
    if (queries_.resolveCell)
        level = queries_.resolveCell(level, column, row);
    // The map holds side x side cells; anything past it is never written.
    if (level < 0 || column < 0 || row < 0 || column >= mapSide_ || row >= mapSide_ || column >= geometry_.tilesWide ||
        row >= geometry_.tilesHigh)
        return false;
    writeTexel(*getLevelMap(level, true), level, column, row, alpha);
    return true;
}

// Stores colour and alpha together. The caller must have checked column and row against the map,
// since nothing is checked here. Without a colour query the cell becomes black.
void WorldMap::writeTexel(LevelMap& map, int level, int column, int row, uint8_t alpha)
{
    uint8_t rgb[3] = {0, 0, 0};
    if (queries_.getCellColor)
        queries_.getCellColor(level, column, row, rgb);
    uint8_t* texel = &map.pixels[size_t(column + row * mapSide_) * 4];
    texel[0] = rgb[0];
    texel[1] = rgb[1];
    texel[2] = rgb[2];
    // A fully seen cell coloured by an entity keeps 254, so it is told from the tile's 255.
    texel[3] = alpha == 255 && queries_.hasEntityImage && queries_.hasEntityImage(level, column, row) ? 254 : alpha;
}

// Builds the table of cells in sight range once and rebuilds it when the tile size changes. It
// also sets sightSteps_, which laySightAxis() needs, so it has to run first.
const Array<WorldMap::SightPoint>& WorldMap::getSightPoints()
{
    const float tile = geometry_.tileSize;
    if (sightPointsTile_ == tile)
        return sightPoints_;
    // The offsets in sight range and how much each uncovers: the same for every step.
    sightPoints_.clear();
    sightPointsTile_ = tile;
    const int steps = int(sightRange / tile);
    sightSteps_ = steps;
    for (int j = -steps; j <= steps; ++j) {
        for (int i = -steps; i <= steps; ++i) {
            const float dx = float(i) * tile;
            const float dy = float(j) * tile;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Full inside fullSightRange, then falling in a straight line to 0 at sightRange:
            // halfway between the two gives int(0.5 * 255) = 127. Points that come to 0 are left
            // out of the table.
            int h = 0;
            if (d <= fullSightRange)
                h = 255;
            else if (d < sightRange)
                h = int((1.0f - (d - fullSightRange) / (sightRange - fullSightRange)) * 255.0f);
            // Offsets are stored shifted by steps, so they run from 0 to 2 * steps and index the
            // sight axes directly. The player's own cell is at index steps.
            if (h > 0)
                sightPoints_.push_back({i + steps, j + steps, h});
        }
    }
    // Kept for the whole game: the doubling's slack would hold nearly as much again.
    sightPoints_.shrink_to_fit();
    return sightPoints_;
}

// Fills one axis of the sight square, with an entry per column or row. For a level 48 units long,
// a point at -1.5 gets region -1, one at 10.5 gets region 0 and one at 49.5 gets region 1. The
// cell is -1 outside the level, and also inside it past the rows or columns the square map holds.
void WorldMap::laySightAxis(Array<SightAxis>& axis, float centre, float levelSize, int cells)
{
    const float tile = geometry_.tileSize;
    axis.resize(size_t(2 * sightSteps_ + 1));
    for (int k = 0; k < int(axis.size()); ++k) {
        SightAxis& a = axis[size_t(k)];
        // The offset is rounded on its own, as the sight points' offsets are.
        const float offset = float(k - sightSteps_) * tile;
        a.at = centre + offset;
        a.inside = a.at >= 0.0f && a.at < levelSize;
        a.region = int(std::floor(a.at / levelSize));
        a.cell = a.inside ? int(a.at / tile) : -1;
        if (a.cell >= cells)
            a.cell = -1;
    }
}

// Uncovers what the player sees, once per cell entered. Returns false if the player has no level
// or is still in the same cell. True means the sight was worked out for a new cell, not that
// something was uncovered.
bool WorldMap::uncoverAround(const Position& player)
{
    if (player.level < 0)
        return false;
    const float tile = geometry_.tileSize;
    const int column = int(std::floor(player.x / tile));
    const int row = int(std::floor(player.y / tile));
    if (player.level == lastPlayerLevel_ && column == lastPlayerColumn_ && row == lastPlayerRow_)
        return false;
    lastPlayerLevel_ = player.level;
    lastPlayerColumn_ = column;
    lastPlayerRow_ = row;

    // Sight starts from the middle of the cell, so the result doesn't depend on where in the cell
    // the player entered.
    const Position centre(player.level, Vector2((float(column) + 0.5f) * tile, (float(row) + 0.5f) * tile));
    const int rows = std::min(geometry_.tilesHigh, mapSide_);
    const int columns = std::min(geometry_.tilesWide, mapSide_);
    const float levelWidth = tile * float(geometry_.tilesWide);
    const float levelHeight = tile * float(geometry_.tilesHigh);
    const bool loaded = queries_.isLevelLoaded && queries_.isLevelLoaded(player.level);
    const Array<SightPoint>& points = getSightPoints();
    // A point's x hangs on its column alone and its y on its row alone: the
    // divisions are made once per column and row, not once per point.
    laySightAxis(sightColumns_, centre.x, levelWidth, columns);
    laySightAxis(sightRows_, centre.y, levelHeight, rows);
    const size_t span = sightColumns_.size();
    // These map pointers stay valid while the loop creates further maps: growing levelMaps_ moves
    // the pointers it holds, not the maps themselves.
    LevelMap* own = nullptr;
    crossings_.clear();
    crossingCells_.clear();
    size_t lastCrossing = 0;
    for (const SightPoint& sight : points) {
        const SightAxis& sx = sightColumns_[size_t(sight.column)];
        const SightAxis& sy = sightRows_[size_t(sight.row)];
        const int h = sight.uncovers;
        if (sx.inside && sy.inside) {
            // Inside the player's level: no crossing into a neighbour to work out.
            if (!loaded || sx.cell < 0 || sy.cell < 0)
                continue;
            if (!own)
                own = getLevelMap(player.level, true);
            const uint8_t alpha = alphaAt(*own, sx.cell, sy.cell);
            // Never lowers what was seen; the sight test only where it could raise it.
            if (alpha == 255 || h <= int(alpha))
                continue;
            if (!queries_.isVisible || !queries_.isVisible(Position(player.level, Vector2(sx.at, sy.at))))
                continue;
            writeTexel(*own, player.level, sx.cell, sy.cell, uint8_t(h));
            continue;
        }
        // Every point past the same sides lands on the same level with the same shift:
        // one crossing worked out per region, not per point. Neighbouring points
        // mostly share the last one found.
        if (lastCrossing >= crossings_.size() || crossings_[lastCrossing].regionX != sx.region ||
            crossings_[lastCrossing].regionY != sy.region) {
            lastCrossing = crossings_.size();
            for (size_t k = 0; k < crossings_.size(); ++k)
                if (crossings_[k].regionX == sx.region && crossings_[k].regionY == sy.region)
                    lastCrossing = k;
            if (lastCrossing == crossings_.size()) {
                // Adding the offset to the centre yields the level the point lands on and its
                // coordinates there. The difference from the plain coordinates is the shift for
                // the whole region: if x = 49.5 lands at 1.5 on the neighbour, the shift is -48.
                const float dx = float(sight.column - sightSteps_) * tile;
                const float dy = float(sight.row - sightSteps_) * tile;
                const Position landed = centre + Vector2(dx, dy);
                // The cell indices are kept as a start offset into crossingCells_ and not as a
                // pointer, because the array grows with each new crossing and may move.
                SightCrossing crossing{sx.region,
                                       sy.region,
                                       landed.level,
                                       landed.x - sx.at,
                                       landed.y - sy.at,
                                       crossingCells_.size(),
                                       SightCrossing::Load::Unknown,
                                       nullptr};
                // Lays out the target cells for this region, first span columns and then span
                // rows, with -1 for those outside the map. A crossing with a negative level gets
                // no cells and is skipped below, but it is still stored so that it isn't worked
                // out again.
                if (crossing.level >= 0) {
                    crossingCells_.resize(crossing.cells + 2 * span);
                    for (size_t k = 0; k < span; ++k) {
                        const int x = int(std::floor((sightColumns_[k].at + crossing.shiftX) / tile));
                        const int y = int(std::floor((sightRows_[k].at + crossing.shiftY) / tile));
                        crossingCells_[crossing.cells + k] = x < 0 || x >= columns ? -1 : x;
                        crossingCells_[crossing.cells + span + k] = y < 0 || y >= rows ? -1 : y;
                    }
                }
                crossings_.push_back(crossing);
            }
        }
        SightCrossing& crossing = crossings_[lastCrossing];
        if (crossing.level < 0)
            continue;
        const int x = crossingCells_[crossing.cells + size_t(sight.column)];
        const int y = crossingCells_[crossing.cells + span + size_t(sight.row)];
        if (x < 0 || y < 0)
            continue;
        // Asked at most once per crossing, and not before a point really falls on a map cell. If
        // the crossing leads back to the player's level, the answer from the start is used.
        if (crossing.load == SightCrossing::Load::Unknown) {
            const bool levelLoaded = crossing.level == player.level
                                         ? loaded
                                         : queries_.isLevelLoaded && queries_.isLevelLoaded(crossing.level);
            crossing.load = levelLoaded ? SightCrossing::Load::Loaded : SightCrossing::Load::Unloaded;
        }
        if (crossing.load == SightCrossing::Load::Unloaded)
            continue;
        if (!crossing.map) {
            // A crossing can lead back onto the player's own level. Both paths then write to the
            // same map, so own is set here as well.
            crossing.map = getLevelMap(crossing.level, true);
            if (crossing.level == player.level)
                own = crossing.map;
        }
        const uint8_t alpha = alphaAt(*crossing.map, x, y);
        if (alpha == 255 || h <= int(alpha))
            continue;
        const Position point(crossing.level, Vector2(sx.at + crossing.shiftX, sy.at + crossing.shiftY));
        if (!queries_.isVisible || !queries_.isVisible(point))
            continue;
        writeTexel(*crossing.map, crossing.level, x, y, uint8_t(h));
    }
    return true;
}

// Maps belong to one world, told apart by size and seed together. If either differs, the maps, the
// view and the waiting reveals are dropped, since their level numbers refer to the former world.
// If the query reports no world, everything is kept.
void WorldMap::resetIfWorldChanged()
{
    int sizeId = -1, levelCount = 0;
    uint32_t seed = 0;
    if (!queries_.getWorld || !queries_.getWorld(sizeId, seed, levelCount))
        return;
    if (sizeId == worldSizeId_ && seed == worldSeed_)
        return;
    reset();
    pendingReveals_.clear();
    worldSizeId_ = sizeId;
    worldSeed_ = seed;
}

void WorldMap::revealLevel(int level)
{
    resetIfWorldChanged();
    // A size of -1 means that no world has been seen yet, so there is nothing to reveal.
    if (worldSizeId_ == -1 || level < 0)
        return;
    // The map colours come from the loaded level: until then the reveal waits.
    if (queries_.isLevelLoaded && !queries_.isLevelLoaded(level)) {
        // A level waits in the list once, however often it is asked for.
        if (std::find(pendingReveals_.begin(), pendingReveals_.end(), level) == pendingReveals_.end())
            pendingReveals_.push_back(level);
        return;
    }
    LevelMap* map = getLevelMap(level, true);
    const int rows = std::min(geometry_.tilesHigh, mapSide_);
    const int columns = std::min(geometry_.tilesWide, mapSide_);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            paintCell(level, x, y, 255);
    // A bright texel among only black and white neighbours is a stray edge: darken it.
    const Array<uint8_t> before = map->pixels;
    auto plain = [&](int x, int y) {
        const uint8_t* t = &before[size_t(x + y * mapSide_) * 4];
        return (t[0] == 0 && t[1] == 0 && t[2] == 0) || (t[0] == 255 && t[1] == 255 && t[2] == 255);
    };
    for (int y = 0; y < mapSide_; ++y) {
        for (int x = 0; x < mapSide_; ++x) {
            uint8_t* t = &map->pixels[size_t(x + y * mapSide_) * 4];
            // Only texels with at least one channel at 255 are candidates. For example, (255, 200,
            // 40) with eight black neighbours turns black, while a single neighbour of (90, 60,
            // 30) keeps it.
            if (t[0] != 255 && t[1] != 255 && t[2] != 255)
                continue;
            bool allPlain = true;
            for (int j = -1; j <= 1 && allPlain; ++j)
                for (int i = -1; i <= 1 && allPlain; ++i) {
                    const int nx = x + i, ny = y + j;
                    // Neighbours past the edge are left out, so a corner texel is judged by three.
                    if ((i || j) && nx >= 0 && ny >= 0 && nx < mapSide_ && ny < mapSide_)
                        allPlain = plain(nx, ny);
                }
            if (allPlain)
                t[0] = t[1] = t[2] = 0;
        }
    }
}

float WorldMap::getExploredValueOfPoint(int level, float x, float y) const
{
    return getExploredValue(level, int(std::floor(x / geometry_.tileSize)), int(std::floor(y / geometry_.tileSize)),
                            false);
}

String WorldMap::levelConnectionText(int from, int to)
{
    const World* world = World::instance();
    if (!world)
        return String();
    return formatString("$$WorldMapConnectionFromXToY~<%s@@%s@@~$$", world->getLevelName(from).c_str(),
                        world->getLevelName(to).c_str());
}

// Appends a blip to out for each side of a level that has both a connected level and a bottleneck,
// once the cell at that spot is explored. Entries already in out are kept.
void WorldMap::addLevelConnectionBlips(int levelLimit, float size, Array<MapBlip>& out, bool withText) const
{
    const World* world = World::instance();
    if (!world)
        return;
    const int blocksPerRow = std::max(1, Level::getBlocksPerRow());
    const int blocksPerColumn = std::max(1, Level::getBlocksPerColumn());
    // Bottleneck positions count in blocks, so they are turned into tiles, at the middle of the
    // block. With 48 tiles and 6 blocks per row a block is 8 tiles wide, and position 2 gives
    // column 2 * 8 + 4 = 20.
    const int blockColumns = std::max(1, geometry_.tilesWide / blocksPerRow);
    const int blockRows = std::max(1, geometry_.tilesHigh / blocksPerColumn);
    const float tile = geometry_.tileSize;
    const float width = tile * float(geometry_.tilesWide);
    const float height = tile * float(geometry_.tilesHigh);
    const int levels = std::min(levelLimit, world->getLevelCount());
    for (int index = 0; index < levels; ++index) {
        const Level* level = world->getLevel(index);
        if (!level)
            continue;
        for (int side = 0; side < levelSideCount; ++side) {
            const int neighbour = level->getConnectedLevel(World::getDirectionOfEdge(side));
            const int k = level->getBottleneckPosition(side);
            if (neighbour < 0 || k < 0)
                continue;
            // Two places are worked out for each side: column and row name the outermost cell
            // inside the level, used for the explored test, while at lies exactly on the border,
            // where the blip is drawn. Rows count upwards, so the top side is the last row.
            int column = 0, row = 0;
            Vector2 at;
            switch (side) {
            case levelSideTop:
                column = k * blockColumns + blockColumns / 2, row = geometry_.tilesHigh - 1;
                at = Vector2(float(column) * tile + tile / 2.0f, height);
                break;
            case levelSideLeft:
                column = 0, row = k * blockRows + blockRows / 2;
                at = Vector2(0.0f, float(row) * tile + tile / 2.0f);
                break;
            case levelSideRight:
                column = geometry_.tilesWide - 1, row = k * blockRows + blockRows / 2;
                at = Vector2(width, float(row) * tile + tile / 2.0f);
                break;
            default:
                column = k * blockColumns + blockColumns / 2, row = 0;
                at = Vector2(float(column) * tile + tile / 2.0f, 0.0f);
                break;
            }
            // A fully seen cell with unseen neighbours gives exactly 0.5 and isn't enough;
            // something next to it has to be seen too.
            if (getExploredValue(index, column, row, false) <= 0.5f)
                continue;
            MapBlip blip;
            blip.position = Position(index, at);
            blip.color = Color(int(ColorType::Purple));
            blip.kind = MapBlipKind::LevelConnection;
            blip.size = size;
            blip.index = -1;
            blip.linkedLevel = neighbour;
            if (withText)
                blip.text = levelConnectionText(index, neighbour);
            out.push_back(std::move(blip));
        }
    }
}

// ---------------------------------------------------------------- gates

void WorldMap::recordGatePosition(const Position& gate, int targetLevel, bool levelOffsetGate)
{
    if (gate.level < 0)
        return;
    // The server names the level: only a level of this world may grow the maps.
    int sizeId = -1, levelCount = maxLevelsWithoutWorld;
    uint32_t seed = 0;
    if (queries_.getWorld && queries_.getWorld(sizeId, seed, levelCount) && gate.level >= levelCount)
        return;
    if (gate.level >= maxLevelsWithoutWorld)
        return;
    if (targetLevel == -1) {
        if (gate.level <= 0 || levelOffsetGate)
            return;
        getLevelMap(gate.level, true)->gatePosition = gate;
        return;
    }
    LevelMap* map = getLevelMap(gate.level, true);
    const World* world = World::instance();
    const Level* level = world ? world->getLevel(gate.level) : nullptr;
    if (!level)
        return;
    for (int i = 0; i < level->getNumPointConnectors(); ++i) {
        const LevelPointConnector* connector = level->getPointConnector(i);
        if (!connector || connector->targetLevel != targetLevel)
            continue;
        // The array runs parallel to the level's connectors. Growing it to reach index i may leave
        // entries without a gate before it; connectorGatePosition() takes a level of -1 as not
        // recorded.
        if (int(map->connectingGatePositions.size()) < i + 1)
            map->connectingGatePositions.resize(size_t(i) + 1);
        map->connectingGatePositions[i] = gate;
    }
}

// Prefers the recorded gate and otherwise returns the fallback. Only the upper bound is checked,
// so the connector index must not be negative.
Position WorldMap::connectorGatePosition(int level, int connector, const Position& fallback) const
{
    const LevelMap* map = findLevelMap(level);
    if (map && connector < int(map->connectingGatePositions.size()) &&
        map->connectingGatePositions[connector].level != -1)
        return map->connectingGatePositions[connector];
    return fallback;
}

// Wipes the viewed level's map but keeps the cells of its point connectors, so that known stairs
// stay on the map. A level without a map is left without one.
void WorldMap::clearViewedLevel()
{
    if (worldSizeId_ == -1)
        return;
    const int viewed = getViewedLevel();
    LevelMap* map = getLevelMap(viewed, false);
    const World* world = World::instance();
    const Level* level = world ? world->getLevel(viewed) : nullptr;
    if (!map)
        return;
    struct Kept {
        int column, row;
        float value;
    };
    Array<Kept> kept;
    const int connectors = level ? level->getNumPointConnectors() : 0;
    for (int i = 0; i < connectors; ++i) {
        const LevelPointConnector* connector = level->getPointConnector(i);
        if (!connector)
            continue;
        const Position at = connectorGatePosition(viewed, i, connector->position);
        const int column = int(std::floor(at.x / geometry_.tileSize));
        const int row = int(std::floor(at.y / geometry_.tileSize));
        // Has to be read before the wipe, since the value depends on the cell and its neighbours.
        // From 0.25 upwards the cell comes back fully explored; a value of 0.1 comes back as
        // int(25.5) = 25.
        float value = getExploredValue(at.level, column, row, false);
        if (value >= 0.25f)
            value = 1.0f;
        kept.push_back({column, row, value});
    }
    std::fill(map->pixels.begin(), map->pixels.end(), uint8_t(0));
    for (const Kept& k : kept)
        paintCell(viewed, k.column, k.row, uint8_t(k.value * 255.0f));
}

// The offset counts from the player's level, found by taking it back out of the viewed level. It
// stops at level 0: with the player on level 3 and an offset of -3, max(-4, -3) leaves it at -3.
void WorldMap::showLevelAbove()
{
    const int player = getViewedLevel() - levelOffset_;
    levelOffset_ = std::max(levelOffset_ - 1, -std::max(player, 0));
}

// Stops at the last slot of levelMaps_ and not at the world's last level. With the player on level
// 2 and five slots, an offset of 3 would reach level 5, so it goes back to 5 - 2 - 1 = 2.
void WorldMap::showLevelBelow()
{
    const int player = getViewedLevel() - levelOffset_;
    ++levelOffset_;
    if (player + levelOffset_ >= int(levelMaps_.size()))
        levelOffset_ = int(levelMaps_.size()) - player - 1;
}
