/*
 * Runs the area editor: commands and menu fields on one side, an AreaResource made of tile blocks
 * on the other. The command functions look up the single Editor and call its methods, which take
 * their input from bound user variables, change the area and write results back to those
 * variables. registerCommands comes first, since it binds the variables, finds the widgets and
 * opens an empty area. getArea hides whether the area is owned here or held by the resource
 * manager, currentBlock_ selects one of its blocks (-1 for none), and clean_ tells whether a
 * confirm dialog is needed before changes are dropped.
 */
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UITextureList.h"
#include "world/AreaFile.h"
#include "world/Level.h"

Editor* Editor::instance_ = nullptr;

namespace {

// The connection names every new area starts with, at indices 0 to 3.
const char* const baseConnections[] = {"open", "levelEdgeClosed", "levelBottleneck", "levelEdgeOpen"};

// Null while no rules exist. The tile sizes below then read as 0, and the other users test for it.
const GameRules* rules()
{
    return GameRules::instance();
}

int blockTileWidth()
{
    return rules() ? rules()->BlockTileWidth : 0;
}

int blockTileHeight()
{
    return rules() ? rules()->BlockTileHeight : 0;
}

Editor* editor()
{
    return Editor::instance();
}

// A missing argument counts as 0, which the commands with a save check take as no check.
int argInt(const Array<String>& args)
{
    return args.empty() ? 0 : args[0].toInt();
}

// A nonzero argument enters the editor, and 0 or none leaves it. With unsaved changes leaving only
// opens the confirm dialog, and without a UI to ask through, the editor stays open.
void commandEditor(const Array<String>& args)
{
    Editor* e = editor();
    if (!e)
        return;
    if (argInt(args) != 0) {
        e->start();
    } else if (e->isClean()) {
        e->exit();
    } else if (UISystem* ui = UISystem::instance()) {
        ui->pushMenuByName("EditorExitConfirm");
    }
}

void commandExit(const Array<String>&)
{
    if (editor())
        editor()->exit();
}

void pushDialog(const char* name)
{
    if (UISystem* ui = UISystem::instance())
        ui->pushMenuByName(name);
}

// Only a nonzero argument asks about unsaved changes; otherwise the current area is replaced at
// once.
void commandNew(const Array<String>& args)
{
    if (!editor())
        return;
    if (argInt(args) != 0 && !editor()->isClean())
        pushDialog("EditorNewConfirm");
    else
        editor()->newArea();
}

// Opens a dialog and nothing more. The area itself is replaced later, by commandLoadArea, from the
// file name variable.
void commandOpen(const Array<String>& args)
{
    if (!editor())
        return;
    pushDialog(argInt(args) != 0 && !editor()->isClean() ? "EditorOpenConfirm" : "EditorPickArea");
}

void commandSave(const Array<String>&)
{
    if (editor())
        editor()->save();
}

void commandSaveAs(const Array<String>&)
{
    pushDialog("EditorSaveAs");
}

void commandLoadArea(const Array<String>&)
{
    if (editor())
        editor()->loadArea();
}

// The edit commands mark the area changed whatever they did.
template <void (Editor::*operation)()>
void editCommand(const Array<String>&)
{
    // The operation is a template argument, so every instantiation is a plain function that
    // addCommand can take like the handwritten ones.
    if (Editor* e = editor()) {
        (e->*operation)();
        e->setClean(false);
    }
}

// Written out because rotateBlock returns bool and so does not match the void member pointer of
// editCommand.
void commandRotateBlock(const Array<String>&)
{
    if (Editor* e = editor()) {
        e->rotateBlock();
        e->setClean(false);
    }
}

// A string literal can't be a template argument, but the address of a named constant can. That is
// why the dialog names below are variables and are passed with an ampersand.
template <const char* const* name>
void dialogCommand(const Array<String>&)
{
    pushDialog(*name);
}

const char* const selectBlockDialog = "EditorPickBlock";
const char* const texturesDialog = "EditorTextures";
const char* const objectDirDialog = "EditorPickObjectDir";
const char* const newConnectionDialog = "EditorNewConnection";
const char* const deleteConnectionDialog = "EditorDeleteConnection";

void commandChangeBlock(const Array<String>&)
{
    // Selecting another block is no edit, so the clean flag is left alone.
    if (editor())
        editor()->changeBlock();
}

void commandCreateConnection(const Array<String>&)
{
    if (Editor* e = editor()) {
        e->createConnection();
        e->setClean(false);
    }
}

void commandDeleteConnection(const Array<String>&)
{
    if (Editor* e = editor()) {
        e->deleteConnection();
        e->setClean(false);
    }
}

void commandTextureMode(const Array<String>&)
{
    if (editor())
        editor()->setTextureMode(true);
}

void commandObjectMode(const Array<String>&)
{
    if (editor())
        editor()->setTextureMode(false);
}

void commandRotateCCW(const Array<String>&)
{
    if (editor())
        editor()->rotateObjects(-1);
}

void commandRotateCW(const Array<String>&)
{
    if (editor())
        editor()->rotateObjects(1);
}

void commandPrevBlock(const Array<String>&)
{
    if (editor())
        editor()->stepBlock(-1);
}

void commandNextBlock(const Array<String>&)
{
    if (editor())
        editor()->stepBlock(1);
}

void commandBrushSize(const Array<String>& args)
{
    if (editor())
        editor()->setBrushSize(argInt(args));
}

void commandFill(const Array<String>&)
{
    if (editor())
        editor()->fillLevel();
}

void infoBlocks(Array<Info>& list)
{
    const AreaResource* area = editor() ? editor()->getArea() : nullptr;
    for (int i = 0; area && i < area->getBlockCount(); ++i) {
        Info info;
        info.text = area->getBlock(i)->getName();
        // The value is the block's index as text, the same form in which changeBlock reads its
        // index variable.
        info.value = formatString("%d", i);
        list.push_back(info);
    }
}

void infoConnections(Array<Info>& list)
{
    const AreaResource* area = editor() ? editor()->getArea() : nullptr;
    for (int i = 0; area && i < area->getEdgeNameCount(); ++i) {
        Info info;
        // Connections carry no value, because the editor looks them up by name when it assigns or
        // deletes them.
        info.text = area->getEdgeName(i);
        list.push_back(info);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

void Editor::create()
{
    // A second call keeps the existing editor together with its open area.
    if (!instance_)
        instance_ = new Editor();
}

void Editor::destroy()
{
    delete instance_;
    // Clearing the pointer lets create make a new editor, and makes the commands do nothing until
    // then.
    instance_ = nullptr;
}

Editor::Editor() : level_(new Level())
{
}

Editor::~Editor()
{
    // The hooks go first, so the host sends no more input to an editor that is being taken apart.
    if (host_.setMouseHook && mouseHookInstalled_)
        host_.setMouseHook(false);
    if (active_ && host_.setKeyHook)
        host_.setKeyHook(false);
    // The area has to go before the level, because releaseArea still tells the level to stop
    // showing it.
    releaseArea();
    delete level_;
    for (Selection* s : {&texture_, &textureAlt_, &object_})
        s->handle.release();
    outlineShader_.release();
}

// The variables are bound first, since the calls at the end already write to them.
void Editor::registerCommands()
{
    texture_.var.bind("EditorTexture", "");
    textureAlt_.var.bind("EditorTextureAlt", "");
    object_.var.bind("EditorObject", "");
    areaFileNameVar_.bind("EditorAreaFileName", "");
    blockNameVar_.bind("EditorBlockName", "");
    blockIndexVar_.bind("EditorBlockIndex", "");
    blockWeightVar_.bind("EditorBlockWeight", "");
    blockMaxUseVar_.bind("EditorBlockMaxUse", "");
    blockOpenEdgesVar_.bind("EditorBlockOpenEdges", "");
    alwaysHasMonstersVar_.bind("EditorBlockAlwaysHasMonsters", "");
    alwaysHasChestVar_.bind("EditorBlockAlwaysHasChest", "");
    isSpecialRoomVar_.bind("EditorBlockIsSpecialRoom", "");
    hasHouseVar_.bind("EditorBlockHasHouse", "");
    // The order must follow the numbering of BlockEdge: writeConnectionVariables and
    // applyBlockVariables use one index for these variables and for a block's edges.
    connectionVars_[0].bind("EditorTopConnection", "");
    connectionVars_[1].bind("EditorLeftConnection", "");
    connectionVars_[2].bind("EditorRightConnection", "");
    connectionVars_[3].bind("EditorBottomConnection", "");
    connectionNameVar_.bind("EditorConnectionName", "");
    connectionToDeleteVar_.bind("EditorConnectionToDelete", "");
    highlightInfoVar_.bind("EditorHighlightInfo", "");
    tileLocationVar_.bind("EditorTileLocation", "");
    fullLevelVar_.bind("EditorFullLevel", "0");
    randomRotationVar_.bind("EditorRandomRotation", "0");

    if (CommandSystem* commands = CommandSystem::instance()) {
        // Editing writes asset files: everything but entering and leaving runs from menus only.
        const bool menuOnly = true;
        commands->addCommand("editor", commandEditor, "d", "run", "Go into editor mode");
        commands->addCommand("editorExit", commandExit, "", "", "Exits the editor with saving checks");
        commands->addCommand("EditorNew", commandNew, "b", "needsSaveCheck", "Creates a new area", menuOnly);
        commands->addCommand("EditorOpen", commandOpen, "b", "needsSaveCheck", "Opens an area", menuOnly);
        commands->addCommand("EditorSave", commandSave, "", "", "Saves the current area", menuOnly);
        commands->addCommand("EditorSaveAs", commandSaveAs, "", "", "Saves the current area", menuOnly);
        commands->addCommand("EditorLoadArea", commandLoadArea, "", "", "Loads an area", menuOnly);
        commands->addCommand("EditorNewBlock", editCommand<&Editor::newBlock>, "", "", "Creates a new block", menuOnly);
        commands->addCommand("EditorDuplicateBlock", editCommand<&Editor::duplicateBlock>, "", "",
                             "Duplicates the current block", menuOnly);
        commands->addCommand("EditorRotateBlock", commandRotateBlock, "", "", "Rotates the current block", menuOnly);
        commands->addCommand("EditorSelectBlock", dialogCommand<&selectBlockDialog>, "", "", "Selects a current block",
                             menuOnly);
        commands->addCommand("EditorChangeBlock", commandChangeBlock, "", "", "Changes the current block", menuOnly);
        commands->addCommand("EditorDeleteBlock", editCommand<&Editor::deleteBlock>, "", "",
                             "Deletes the current block", menuOnly);
        commands->addCommand("EditorChangeTextureDir", dialogCommand<&texturesDialog>, "", "",
                             "Change to a different texture directory", menuOnly);
        commands->addCommand("EditorChangeObjectDir", dialogCommand<&objectDirDialog>, "", "",
                             "Change to a different object directory", menuOnly);
        commands->addCommand("EditorNewConnection", dialogCommand<&newConnectionDialog>, "", "",
                             "Creates a new connection", menuOnly);
        commands->addCommand("EditorPickConnectionToDelete", dialogCommand<&deleteConnectionDialog>, "", "",
                             "Deletes a connection", menuOnly);
        commands->addCommand("EditorCreateNewConnection", commandCreateConnection, "", "", "Creates a new connection",
                             menuOnly);
        commands->addCommand("EditorDeleteConnection", commandDeleteConnection, "", "", "Creates a new connection",
                             menuOnly);
        commands->addCommand("EditorTextureMode", commandTextureMode, "", "", "Goes into texture mode", menuOnly);
        commands->addCommand("EditorObjectMode", commandObjectMode, "", "", "Goes into object mode", menuOnly);
        commands->addCommand("EditorObjectsRotateCCW", commandRotateCCW, "", "", "Rotates the objects CCW", menuOnly);
        commands->addCommand("EditorObjectsRotateCW", commandRotateCW, "", "", "Rotates the objects CW", menuOnly);
        commands->addCommand("EditorPrevBlock", commandPrevBlock, "", "", "Go to previous block", menuOnly);
        commands->addCommand("EditorNextBlock", commandNextBlock, "", "", "Go to next block", menuOnly);
        commands->addCommand("EditorBrushSize", commandBrushSize, "d", "brushSize", "Change the texture brush size ",
                             menuOnly);
        commands->addCommand("EditorFill", commandFill, "", "", "Fills in the entire level with the current texture",
                             menuOnly);
        commands->addInfoProc("EditorGetBlocks", infoBlocks);
        commands->addInfoProc("getConnectionNames", infoConnections);
    }

    const float tile = rules() ? rules()->TileSize : 0.0f;
    // The middle of one block plus a fixed shift. For a block of 10 by 10 tiles of size 20, x is
    // 10 * 20 * 0.5 + 5 = 105 and y is 160.
    home_ = Position3(-1, Vector3(float(blockTileWidth()) * tile * 0.5f + 5.0f,
                                  float(blockTileHeight()) * tile * 0.5f + 60.0f, 0.0f));
    // goHome and resetCamera copy level and coordinates one by one, so these flags stay as they
    // are set here.
    home_.crossLevels = false;
    lookAt_.crossLevels = false;
    eye_.crossLevels = false;
    goHome();

    // The widgets must be found before setTextureMode shows or hides the lists, and before newArea
    // refreshes the window.
    rebuildUI();
    selectBlock(-1);
    setTextureMode(false);
    newArea();
}

// The pointers belong to the UI and are only cached here, so this has to run again whenever the
// menus are built anew. Clearing the flag allows one new warning about missing lists.
void Editor::rebuildUI()
{
    UISystem* ui = UISystem::instance();
    window_ = ui ? ui->findMenu("Editor") : nullptr;
    textureList_ = ui ? dynamic_cast<UITextureList*>(ui->findWidgetInMenu("Editor", "TextureList")) : nullptr;
    objectList_ = ui ? dynamic_cast<UITextureList*>(ui->findWidgetInMenu("Editor", "ObjectList")) : nullptr;
    reportedMissing_ = false;
}

void Editor::applyGroundDetail()
{
    if (level_)
        level_->applyGroundDetail();
}

// ---------------------------------------------------------------------------
// Start, exit, modes

void Editor::start()
{
    // A second start would push the Editor menu twice, while exit pops it only once.
    if (active_)
        return;
    if (UISystem* ui = UISystem::instance())
        ui->pushMenuByName("Editor");
    active_ = true;
    if (host_.setKeyHook)
        host_.setKeyHook(true);
}

// The area, selection and clean flag are kept, so a later start goes on where the editor was left.
void Editor::exit()
{
    if (!active_)
        return;
    if (UISystem* ui = UISystem::instance())
        ui->popMenuByName("Editor");
    active_ = false;
    if (host_.setKeyHook)
        host_.setKeyHook(false);
}

void Editor::setTextureMode(bool texture)
{
    // The mode is stored even when the lists are missing. The warning then appears once, until
    // rebuildUI runs again.
    textureMode_ = texture;
    if (!textureList_ || !objectList_) {
        if (!reportedMissing_)
            logWarning("Could not find the Editor window's lists TextureList and ObjectList\n");
        reportedMissing_ = true;
        return;
    }
    textureList_->setVisible(texture);
    objectList_->setVisible(!texture);
}

void Editor::rotateObjects(int step)
{
    // Facings are eighths of a turn. Adding 8 keeps the remainder from going negative: facing 0
    // with step -1 gives 7.
    objectFacing_ = (objectFacing_ + step + 8) % 8;
    if (objectList_)
        objectList_->setModelDirection(objectFacing_);
}

void Editor::goHome()
{
    lookAt_.level = home_.level;
    lookAt_.x = home_.x;
    lookAt_.y = home_.y;
    lookAt_.z = home_.z;
    resetCamera();
}

// Puts the eye at the look-at point plus the host's offset. Without a host callback both points
// are the same.
void Editor::resetCamera()
{
    const Vector3 offset = host_.cameraOffset ? host_.cameraOffset() : Vector3(0.0f, 0.0f, 0.0f);
    eye_.level = lookAt_.level;
    eye_.x = lookAt_.x + offset.x;
    eye_.y = lookAt_.y + offset.y;
    eye_.z = lookAt_.z + offset.z;
}

// ---------------------------------------------------------------------------
// The area

AreaResource* Editor::getArea() const
{
    if (!areaIsManaged_)
        return ownedArea_;
    return dynamic_cast<AreaResource*>(areaHandle_.getResource());
}

// Ends either kind of ownership: a managed area is handed back through its handle, an owned one is
// deleted. Afterwards getArea gives null until newArea or loadArea sets a new area.
void Editor::releaseArea()
{
    if (areaIsManaged_) {
        if (AreaResource* area = getArea())
            area->release();
        areaHandle_.release();
    } else if (ownedArea_) {
        ownedArea_->release();
        delete ownedArea_;
        ownedArea_ = nullptr;
    }
    // Cleared only now, because getArea above needs the flag to find the managed area.
    areaIsManaged_ = false;
    // The level must not keep drawing a resource that is gone.
    if (level_)
        level_->showSingleBlock(nullptr, -1);
}

void Editor::newArea()
{
    releaseArea();
    ownedArea_ = new AreaResource(blockTileWidth(), blockTileHeight());
    // Prepared like a loaded area, so that painted ground and objects can be drawn.
    ownedArea_->prepare();
    areaIsManaged_ = false;
    areaFileNameVar_.setString(String());
    selectBlock(-1);
    if (window_)
        window_->refreshAllWidgets();
    // These names must be the first ones added: buildFullLevelGrid, which may run just below,
    // counts on their indices.
    for (const char* name : baseConnections)
        ownedArea_->addEdgeName(name);
    // Before the editor is started, as when registerCommands opens the first area, no full level
    // is set up.
    if (active_)
        prepareFullLevel();
    // Set at the end, so a fresh area counts as saved even when a grid of blocks was just built
    // into it.
    clean_ = true;
}

bool Editor::loadArea()
{
    // The old area goes first, so a refused name or file leaves the editor with no area at all.
    releaseArea();
    selectBlock(-1);
    const String name = areaFileName();
    const String path = checkAreaFileName(name);
    if (name.empty() || path.empty())
        return false;
    ResourceManager* resources = ResourceManager::instance();
    if (!resources)
        return false;
    resources->acquireResource(path, areaHandle_);
    // Has to be set before getArea, which looks into the handle only when this flag is true.
    areaIsManaged_ = true;
    AreaResource* area = getArea();
    if (!area || area->isRefused()) {
        logWarning("%s is no area file the editor can open\n", path.c_str());
        // Handle and flag are undone together, so that getArea gives null again.
        areaHandle_.release();
        areaIsManaged_ = false;
        return false;
    }
    area->prepare();
    prepareFullLevel();
    if (window_)
        window_->refreshAllWidgets();
    level_->clearTiles();
    clean_ = true;
    return true;
}

// Returns the path relative to the game directory, or an empty string when the name is refused.
// loadArea and save both go through here, so reading and writing keep to the same folder. The form
// of the name is tested first, then the place it really leads to.
String Editor::checkAreaFileName(const String& name)
{
    namespace fs = std::filesystem;
    // Backslashes, colons and a leading slash would make the name a path of its own instead of one
    // below the area folder.
    const bool formOk = !name.empty() && name.find_first_of("\\:") == std::string::npos && name[0] != '/' &&
                        FileSystem::isSafeName(name);
    FileSystem* files = FileSystem::instance();
    if (!formOk || !files) {
        logWarning("Refused the area file name %s: area files stay inside %s/\n", name.c_str(), areaFolder);
        return String();
    }
    const String relative = String(areaFolder) + "/" + name;
    // The file may belong to the base game or to an expansion, and the comparison below has to
    // start from the matching directory.
    const int kind = files->getExpansionKind(relative);
    const String base = files->getDirectory(kind);
    if (base.empty())
        return String();
    // A link inside the folder may still lead out of it: compare where both really are.
    std::error_code error;
    // The weakly canonical form resolves links but accepts a missing last part, which is needed
    // when saving under a new name.
    const fs::path folder = fs::weakly_canonical(fs::path(std::string(base)) / areaFolder, error);
    const fs::path target = fs::weakly_canonical(fs::path(std::string(base)) / std::string(relative), error);
    if (error) {
        logWarning("Refused the area file name %s: its place cannot be resolved\n", name.c_str());
        return String();
    }
    // Compares whole path components, and the target must begin with all of the folder's. With a
    // folder /game/areas, the target /game/areas2/x.ara differs at the last folder component,
    // although a comparison of plain text would let it pass.
    const auto mismatch = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
    if (mismatch.first != folder.end()) {
        logWarning("Refused the area file name %s: area files stay inside %s/\n", name.c_str(), areaFolder);
        return String();
    }
    return relative;
}

String Editor::areaFileName() const
{
    // The folder list of the open dialog shows names without their extension.
    String name = areaFileNameVar_.getString();
    // An empty name stays empty, which is how save and loadArea notice that none was chosen; cave
    // becomes cave.ara.
    if (!name.empty())
        FileSystem::ensureExtension("ara", name);
    return name;
}

bool Editor::save()
{
    const String name = areaFileName();
    // Without a name the dialog takes over: nothing is written and the clean flag keeps its value.
    if (name.empty()) {
        pushMenu("EditorSaveAs");
        return false;
    }
    AreaResource* area = getArea();
    const String path = checkAreaFileName(name);
    FileSystem* files = FileSystem::instance();
    bool written = false;
    if (area && !path.empty() && files) {
        const String text = area->write();
        // Through the safe save: a failed write leaves the previous file in place.
        written = files->saveBytes(path, files->getExpansionKind(path), text.data(), int(text.size()));
    }
    if (!written)
        logWarning("%s not saved correctly\n", (String(areaFolder) + "/" + name).c_str());
    // A failed write also marks the area as changed, so the save checks go on asking.
    clean_ = written;
    return written;
}

void Editor::pushMenu(const char* name)
{
    if (UISystem* ui = UISystem::instance())
        ui->pushMenuByName(name);
}

// ---------------------------------------------------------------------------
// Blocks

void Editor::selectBlock(int index)
{
    currentBlock_ = index;
    writeConnectionVariables();
    if (level_)
        level_->resetCollision();
}

void Editor::writeConnectionVariables()
{
    const AreaResource* area = getArea();
    for (int side = 0; side < blockEdgeCount; ++side) {
        String text;
        // With no block selected, or an edge without a connection, the field is emptied rather
        // than left with an old name.
        if (area && currentBlock_ >= 0) {
            const int connection = area->getBlockConnection(currentBlock_, BlockEdge(side));
            if (connection >= 0)
                text = area->getEdgeName(connection);
        }
        connectionVars_[side].setString(text);
    }
}

// Fills the menu fields from the current block, the opposite of applyBlockVariables. Without a
// block the fields keep their text. The connection fields are written separately.
void Editor::writeBlockVariables()
{
    const AreaResource* area = getArea();
    const AreaBlock* block = area ? area->getBlock(currentBlock_) : nullptr;
    if (!block)
        return;
    blockNameVar_.setString(block->getName());
    blockWeightVar_.setString(formatString("%.1f", block->weight));
    blockMaxUseVar_.setString(formatString("%d", block->maxUse));
    blockOpenEdgesVar_.setString(block->getOpenEdgesText());
    alwaysHasMonstersVar_.setString(formatString("%d", int(block->alwaysHasMonsters)));
    alwaysHasChestVar_.setString(formatString("%d", int(block->alwaysHasChest)));
    isSpecialRoomVar_.setString(formatString("%d", int(block->isSpecialRoom)));
    hasHouseVar_.setString(formatString("%d", int(block->hasHouse)));
}

void Editor::changeBlock()
{
    AreaResource* area = getArea();
    const int index = blockIndexVar_.getString().toInt();
    if (area && index >= 0 && index < area->getBlockCount())
        selectBlock(index);
    // Runs even for an index out of range, so the fields then show the block that stays selected.
    writeBlockVariables();
}

// Wraps around at both ends: with 5 blocks, a step of 1 from index 4 gives 0, and a step of -1
// from 0 gives 4. The index goes through the variable because changeBlock reads it from there.
void Editor::stepBlock(int step)
{
    AreaResource* area = getArea();
    const int count = area ? area->getBlockCount() : 0;
    if (count < 1)
        return;
    int index = blockIndexVar_.getString().toInt() + step;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    blockIndexVar_.setString(formatString("%d", index));
    changeBlock();
}

void Editor::newBlock()
{
    AreaResource* area = getArea();
    AreaBlock* block = area ? area->addBlock() : nullptr;
    if (!block)
        return;
    block->setName("unnamed");
    const int last = area->getBlockCount() - 1;
    // writeBlockVariables works on the current block, so the index is set before it; selectBlock
    // then does the connection fields and the collision.
    currentBlock_ = last;
    writeBlockVariables();
    selectBlock(last);
}

void Editor::duplicateBlock()
{
    AreaResource* area = getArea();
    const AreaBlock* source = area ? area->getBlock(currentBlock_) : nullptr;
    if (!source)
        return;
    // Copied by value, because addBlock may move the blocks and leave the source pointer dangling.
    const AreaBlock copy = *source;
    AreaBlock* block = area->addBlock();
    if (!block)
        return;
    *block = copy;
    block->setName(copy.getName() + "-dup");
    // The copy shares all other values with its source, so only the name field needs a new text.
    blockNameVar_.setString(block->getName());
    selectBlock(area->getBlockCount() - 1);
}

void Editor::deleteBlock()
{
    AreaResource* area = getArea();
    if (!area || !area->getBlock(currentBlock_))
        return;
    area->deleteBlock(currentBlock_);
    // After a deletion the old index may name a different block or none, so the selection is
    // dropped.
    selectBlock(-1);
}

// Turns the current block a quarter clockwise: edges, ground tiles and objects. Returns false,
// with the block unchanged, when none is selected or it isn't square.
bool Editor::rotateBlock()
{
    AreaResource* area = getArea();
    AreaBlock* block = area ? area->getBlock(currentBlock_) : nullptr;
    if (!block)
        return false;
    const int width = block->tileWidth;
    const int height = block->tileHeight;
    // A quarter turn maps rows onto columns: only a square block keeps its tiles inside.
    if (width != height) {
        logWarning("Rotate block: block %s is %d x %d tiles; only square blocks can be rotated\n",
                   block->getName().c_str(), width, height);
        return false;
    }
    // All four edges are read before any is written, since each one takes its neighbour's value.
    // The old left edge ends up on top and the old top edge on the right.
    const int top = block->edges[int(BlockEdge::Top)];
    const int left = block->edges[int(BlockEdge::Left)];
    const int right = block->edges[int(BlockEdge::Right)];
    const int bottom = block->edges[int(BlockEdge::Bottom)];
    block->edges[int(BlockEdge::Top)] = left;
    block->edges[int(BlockEdge::Left)] = bottom;
    block->edges[int(BlockEdge::Bottom)] = right;
    block->edges[int(BlockEdge::Right)] = top;
    writeConnectionVariables();

    // Storage row i (from the top), column j.
    const Array<int> oldTiles = block->tiles;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            block->tiles[size_t(i * width + j)] = oldTiles[size_t((height - 1 - j) * width + i)];

    const Array<AreaBlockObject> oldObjects = block->objects;
    // Rounded to the nearest whole number and at least 1, so it can be used as a divisor below:
    // tiles of 20 on a grid of 5 give 4 cells.
    const int cellsPerTile = rules() && rules()->GridSize > 0.0f
                                 ? std::max(1, int(rules()->TileSize / rules()->GridSize + 0.5f))
                                 : 1;
    // All entries are emptied first, so objects that are not placed again below disappear from the
    // block.
    for (AreaBlockObject& entry : block->objects)
        entry = AreaBlockObject();
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const AreaBlockObject& entry = oldObjects[size_t(i * width + j)];
            if (entry.object < 0 || entry.object >= area->getObjectCount())
                continue;
            const ResourceHandle& handle = area->getObjectHandle(entry.object);
            Resource* resource = handle.isValid() ? handle.getResource() : nullptr;
            if (!resource)
                continue;
            // A quarter turn is two of the eight facings, so 7 becomes 1.
            const int facing = (entry.facing + 2) % 8;
            int footprintWidth = 1, footprintHeight = 1;
            // The model's footprint is in collision cells; the block counts tiles.
            if (const auto* model = dynamic_cast<const ModelResource*>(resource)) {
                // Rounds up to whole tiles: 5 cells at 4 cells per tile give (5 + 3) / 4 = 2.
                footprintWidth = (model->getRotatedCollisionWidth(facing) + cellsPerTile - 1) / cellsPerTile;
                footprintHeight = (model->getRotatedCollisionHeight(facing) + cellsPerTile - 1) / cellsPerTile;
            }
            const bool evenFacing = entry.facing % 2 == 0;
            // A single-tile object at row i, column j moves to row j, column width - 1 - i, just
            // like the ground tile. A larger one with an even facing is also shifted by its new
            // height less one: in a 4 by 4 block, a 2 by 2 object from row 0, column 1 goes to row
            // 1 + 2 - 1 = 2, column 3.
            const int row = (footprintWidth > 1 || footprintHeight > 1) && evenFacing ? j + footprintHeight - 1 : j;
            const int column = width - 1 - i;
            // A large object near the side would land outside the block: it is dropped.
            if (row < 0 || row >= height || column < 0 || column >= width) {
                logWarning("Rotate block: an object of %s falls outside the block and is dropped\n",
                           block->getName().c_str());
                continue;
            }
            AreaBlockObject& moved = block->objects[size_t(row * width + column)];
            moved.object = entry.object;
            moved.facing = facing;
        }
    // The level's collision and tiles still come from the old arrangement, so both are reset.
    level_->resetCollision();
    level_->clearTiles();
    return true;
}

// Copies the menu fields into the current block. Each value is compared first, so repeated calls
// without an edit don't mark the area as changed.
void Editor::applyBlockVariables()
{
    AreaResource* area = getArea();
    AreaBlock* block = area ? area->getBlock(currentBlock_) : nullptr;
    if (!block)
        return;
    bool changed = false;
    const String name = blockNameVar_.getString();
    if (block->getName() != name) {
        block->setName(name);
        changed = true;
    }
    const float weight = blockWeightVar_.getString().toFloat();
    if (!(block->weight == weight)) {
        block->weight = weight;
        changed = true;
    }
    const int maxUse = blockMaxUseVar_.getString().toInt();
    if (block->maxUse != maxUse) {
        block->maxUse = maxUse;
        changed = true;
    }
    // Pairs each flag with its field. A new flag needs a row here, a line in writeBlockVariables
    // and a binding in registerCommands.
    const std::pair<bool*, UserVarHandle*> flags[] = {{&block->alwaysHasMonsters, &alwaysHasMonstersVar_},
                                                      {&block->alwaysHasChest, &alwaysHasChestVar_},
                                                      {&block->isSpecialRoom, &isSpecialRoomVar_},
                                                      {&block->hasHouse, &hasHouseVar_}};
    for (const auto& [flag, var] : flags) {
        const bool value = var->getString().toInt() != 0;
        if (*flag != value) {
            *flag = value;
            changed = true;
        }
    }
    const String edges = blockOpenEdgesVar_.getString();
    if (block->getOpenEdgesText() != edges) {
        block->setOpenEdgesText(edges);
        changed = true;
    }
    for (int side = 0; side < blockEdgeCount; ++side) {
        const int connection = block->edges[side];
        const String current = connection >= 0 ? area->getEdgeName(connection) : String();
        const String wanted = connectionVars_[side].getString();
        if (current == wanted)
            continue;
        // A name the area does not know leaves the edge with its previous connection.
        const int found = area->findEdgeName(wanted);
        if (found >= 0)
            block->edges[side] = found;
        changed = true;
    }
    if (changed)
        clean_ = false;
}

// ---------------------------------------------------------------------------
// Full-level mode

void Editor::prepareFullLevel()
{
    AreaResource* area = getArea();
    if (!fullLevelVar_.getBool() || !area)
        return;
    if (area->getBlockCount() == 0)
        buildFullLevelGrid();
    level_->useAreaResource(area);
    levelReady_ = true;
}

void Editor::buildFullLevelGrid()
{
    AreaResource* area = getArea();
    if (!area)
        return;
    // After the four base names these take the indices 4 to 10, which the edge numbers below are
    // calculated from. Seven names are enough for inner borders of up to 8 blocks in a direction.
    for (const char* name : {"1", "2", "3", "4", "5", "6", "7"})
        area->addEdgeName(name);
    const int across = Level::getBlocksPerRow();
    const int down = Level::getBlocksPerColumn();
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x) {
            newBlock();
            AreaBlock* block = area->getBlock(area->getBlockCount() - 1);
            if (!block)
                return;
            block->setName(formatString("%d-%d", x + 1, y + 1));
            blockNameVar_.setString(block->getName());
            // Neighbours get the same number on their shared border: the top of row 0 is 0 + 4 and
            // the bottom of row 1 is 1 + 3, both 4. Rows therefore count upwards. The outer border
            // uses index 1, levelEdgeClosed.
            block->edges[int(BlockEdge::Top)] = y == down - 1 ? 1 : y + 4;
            block->edges[int(BlockEdge::Left)] = x == 0 ? 1 : x + 3;
            block->edges[int(BlockEdge::Right)] = x == across - 1 ? 1 : x + 4;
            block->edges[int(BlockEdge::Bottom)] = y == 0 ? 1 : y + 3;
        }
    // newBlock filled the connection fields before the edges of the last block were set, so they
    // are written once more.
    writeConnectionVariables();
}

// Paints the selected texture on every level tile that has no ground yet. The alternative texture
// is loaded as well, but its result does not decide whether the fill runs.
void Editor::fillLevel()
{
    const bool haveTexture = reloadTexture(texture_);
    reloadTexture(textureAlt_);
    AreaResource* area = getArea();
    if (!haveTexture || !fullLevelVar_.getBool() || !area || !rules())
        return;
    const String name = texture_.var.getString();
    for (int x = 0; x < rules()->LevelTileWidth; ++x)
        for (int y = 0; y < rules()->LevelTileHeight; ++y) {
            int column = 0, row = 0, cell = 0, localX = 0, localY = 0;
            // Translates a level tile into the grid cell it lies in and its place inside that
            // cell's block.
            level_->tileToBlock(x, y, column, row, cell, localX, localY);
            const int block = level_->getBlockAt(cell);
            // Skips cells without a block and tiles already painted, so existing work is kept. A
            // block used in several cells is filled at the first of them.
            if (block < 0 || area->getTileShader(block, localX, localY) != -1)
                continue;
            area->setTileShader(block, localX, localY, name);
        }
    level_->clearTiles();
}

// Loads the texture only when the chosen name has changed, so it is cheap to call before every
// use. The result tells whether a usable texture is held.
bool Editor::reloadTexture(Selection& selection)
{
    const String name = selection.var.getString();
    if (name != selection.loaded) {
        // Remembered before the attempt, so a name that fails to load is not tried again until
        // another is chosen.
        selection.loaded = name;
        selection.handle.release();
        if (!name.empty() && host_.loadTexture)
            host_.loadTexture(name, selection.handle);
    }
    return selection.handle.isValid();
}

bool Editor::reloadObject()
{
    const String name = object_.var.getString();
    if (name != object_.loaded) {
        object_.loaded = name;
        // The old object is released even when the new name is empty, so clearing the variable
        // also clears the selection.
        object_.handle.release();
        if (!name.empty() && host_.loadObject)
            host_.loadObject(name, object_.handle);
    }
    return object_.handle.isValid();
}

void Editor::createConnection()
{
    if (AreaResource* area = getArea())
        area->addEdgeName(connectionNameVar_.getString());
    // Widgets that list the connections through infoConnections pick up the new name only on a
    // refresh.
    if (window_)
        window_->refreshAllWidgets();
}

void Editor::deleteConnection()
{
    if (AreaResource* area = getArea())
        area->removeEdgeName(connectionToDeleteVar_.getString());
    // The refresh takes the removed name out of the lists; without an area it is all that happens.
    if (window_)
        window_->refreshAllWidgets();
}
