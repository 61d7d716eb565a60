#pragma once
// The area block editor: paints ground and places objects on the blocks of
// one area file, sets each block's properties and edge names, makes, copies,
// turns and deletes blocks, and saves the file under "Levels/". Driven by
// its console commands, its user variables and the "Editor" window; while
// it runs the world is not drawn and the editor draws its own level.
//
//   Editor.cpp       state, registration, commands, area and block operations, saving
//   EditorInput.cpp  keys, mouse painting, the per-frame update and the drawing

#include <functional>

#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"

class AreaResource;
class Level;
class UIMenu;
class UITextureList;

// What the editor asks of the program around it. startUp fills these from the
// client, the input system and the shader system; a test puts its own in.
struct EditorHost {
    // The pointer in UI space.
    std::function<void(int& x, int& y)> pointer;
    // A UI point to a point on the ground, relative to the camera target.
    std::function<bool(int x, int y, const Position3& lookAt, float& worldX, float& worldY)> screenToWorld;
    std::function<bool()> isControlDown;
    // A mouse button pressed this frame or held.
    std::function<bool(int button)> isButtonDown;
    // The client front end's hooks.
    std::function<bool()> hasKeyHook;
    std::function<void(bool install)> setKeyHook;
    std::function<void(bool install)> setMouseHook;
    // Ground textures and object models by name; false when there is none.
    std::function<bool(const String& name, ResourceHandle& handle)> loadTexture;
    std::function<bool(const String& name, ResourceHandle& handle)> loadObject;
    // The camera offset of the standard view.
    std::function<Vector3()> cameraOffset;
};

class Editor {
public:
    // The folder area files live in; names given to the editor are relative to it.
    static constexpr const char* areaFolder = "Levels";

    static void create();
    static void destroy();
    static Editor* instance() { return instance_; }

    EditorHost& host() { return host_; }
    void registerCommands();
    void rebuildUI();
    bool isActive() const { return active_; }
    void applyGroundDetail();

    // Input and drawing (EditorInput.cpp).
    bool handleKey(int key, bool down, bool repeat);
    bool handleMouseButton(int button, bool down, int x, int y);
    void draw();
    void update();
    // The tile under a UI point, (-1, -1) for none; -1 in x or y takes the pointer.
    void mouseToTile(int screenX, int screenY, int& tileX, int& tileY) const;

    // ---- operations of the commands ----
    void start();
    void exit();
    void newArea();
    bool loadArea();
    // False when nothing was written.
    bool save();
    void newBlock();
    void duplicateBlock();
    void deleteBlock();
    // False when the block was not turned.
    bool rotateBlock();
    void selectBlock(int index);
    void changeBlock();
    void stepBlock(int step);
    void setTextureMode(bool texture);
    void rotateObjects(int step);
    void fillLevel();
    void prepareFullLevel();
    void buildFullLevelGrid();
    void applyBlockVariables();
    void createConnection();
    void deleteConnection();

    // ---- queries ----
    AreaResource* getArea() const;
    int getCurrentBlock() const { return currentBlock_; }
    bool isClean() const { return clean_; }
    void setClean(bool clean) { clean_ = clean; }
    bool isTextureMode() const { return textureMode_; }
    int getObjectFacing() const { return objectFacing_; }
    int getBrushSize() const { return brushSize_; }
    void setBrushSize(int size) { brushSize_ = size; }
    Level* getLevel() const { return level_; }
    const Position3& getLookAt() const { return lookAt_; }
    bool isFullLevel() const { return fullLevelVar_.getBool(); }
    // The disk path of an area file name under the area folder; empty, with a
    // log line, for a name that would leave the folder (climbing, absolute,
    // drive or backslash forms, or a link that leads out).
    static String checkAreaFileName(const String& name);

private:
    Editor();
    ~Editor();

    struct Selection {
        ResourceHandle handle;
        String loaded;
        UserVarHandle var;
    };

    void releaseArea();
    // EditorAreaFileName with the area extension.
    String areaFileName() const;
    void writeBlockVariables();
    void writeConnectionVariables();
    bool reloadTexture(Selection& selection);
    bool reloadObject();
    void goHome();
    void pushMenu(const char* name);
    void paintTile(int x, int y, bool textureMode, int button, const String& name);
    void updateHover();
    void drawLevel();
    void drawGridOverlay(bool sight);
    void resetCamera();

    static Editor* instance_;

    EditorHost host_;
    bool active_ = false;
    Level* level_ = nullptr;
    bool levelReady_ = false;
    ResourceHandle areaHandle_;
    AreaResource* ownedArea_ = nullptr;
    bool areaIsManaged_ = false;
    int currentBlock_ = -1;
    Position3 home_;
    Position3 lookAt_;
    Position3 eye_;
    ResourceHandle outlineShader_;
    Selection texture_;
    Selection textureAlt_;
    Selection object_;
    UserVarHandle areaFileNameVar_;
    UserVarHandle blockNameVar_;
    UserVarHandle blockIndexVar_;
    UserVarHandle blockWeightVar_;
    UserVarHandle blockMaxUseVar_;
    UserVarHandle blockOpenEdgesVar_;
    UserVarHandle alwaysHasMonstersVar_;
    UserVarHandle alwaysHasChestVar_;
    UserVarHandle isSpecialRoomVar_;
    UserVarHandle hasHouseVar_;
    UserVarHandle connectionVars_[4];
    UserVarHandle connectionNameVar_;
    UserVarHandle connectionToDeleteVar_;
    UserVarHandle highlightInfoVar_;
    UserVarHandle tileLocationVar_;
    UserVarHandle fullLevelVar_;
    UserVarHandle randomRotationVar_;
    UITextureList* textureList_ = nullptr;
    UITextureList* objectList_ = nullptr;
    bool mouseHookInstalled_ = false;
    UIMenu* window_ = nullptr;
    bool textureMode_ = false;
    int objectFacing_ = 4;
    bool clean_ = true;
    int brushSize_ = 0;
    // A missing window or list is reported once, then skipped quietly.
    bool reportedMissing_ = false;
};
