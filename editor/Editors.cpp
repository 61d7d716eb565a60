/*
 * Connects the two editors to the running program. startUp creates them, gives the area editor a
 * table of callbacks onto input, client and graphics, and installs hooks in the interface, the
 * frame and the client's input chain. From then on the frame hooks drive both editors, and keys
 * and buttons reach the area editor through two plain functions. The callbacks look up their
 * singletons at each call, so they cope with one that is absent. shutDown detaches the frame and
 * input hooks before it destroys the editors.
 */
#include "editor/Editors.h"

#include "client/ClientFrontEnd.h"
#include "client/ClientInput.h"
#include "editor/Editor.h"
#include "editor/ModelEditor.h"
#include "platform/InputSystem.h"
#include "render/GraphicsSystem.h"
#include "render/ShaderSystem.h"
#include "ui/UISystem.h"

namespace editors {
namespace {

constexpr int keyLeftControl = 29;
constexpr int keyRightControl = 157;

// A plain function, not a lambda, because the same address is needed again to remove the handler.
bool editorKey(int key, bool down, bool repeat)
{
    Editor* e = Editor::instance();
    return e && e->handleKey(key, down, repeat);
}

bool editorButton(int button, bool down, int x, int y)
{
    Editor* e = Editor::instance();
    return e && e->handleMouseButton(button, down, x, y);
}

EditorHost programHost()
{
    EditorHost host;
    host.pointer = [](int& x, int& y) {
        // Without an input system the position stays -1, -1.
        x = y = -1;
        if (const InputSystem* input = InputSystem::instance())
            input->getMousePosition(&x, &y);
    };
    host.screenToWorld = [](int x, int y, const Position3& lookAt, float& worldX, float& worldY) {
        const ClientFrontEnd* client = ClientFrontEnd::instance();
        if (!client)
            return false;
        // The look-at height is dropped: the conversion works from a flat position on the same
        // level.
        const Position base(lookAt.level, Vector2(lookAt.x, lookAt.y));
        const Position point = client->screenToWorldAt(float(x), float(y), base, false, true, true);
        worldX = point.x;
        worldY = point.y;
        return true;
    };
    host.isControlDown = [] {
        const InputSystem* input = InputSystem::instance();
        return input && (input->getKeyState(keyLeftControl, false) || input->getKeyState(keyRightControl, false));
    };
    host.isButtonDown = [](int button) {
        const InputSystem* input = InputSystem::instance();
        return input && input->getButtonState(button, false);
    };
    host.hasKeyHook = [] {
        const ClientFrontEnd* client = ClientFrontEnd::instance();
        // With no client the hook is reported as present, so Editor::update does not keep trying
        // to install it.
        return !client || client->hasKeyHandler();
    };
    host.setKeyHook = [](bool install) {
        if (ClientFrontEnd* client = ClientFrontEnd::instance()) {
            if (install)
                client->setKeyHandler(editorKey);
            else
                client->clearKeyHandler(editorKey);
        }
    };
    host.setMouseHook = [](bool install) {
        if (ClientFrontEnd* client = ClientFrontEnd::instance()) {
            if (install)
                client->setMouseHandler(editorButton);
            else
                client->clearMouseHandler();
        }
    };
    host.loadTexture = [](const String& name, ResourceHandle& handle) {
        // Textures are looked up as ground shaders, the kind the area's tiles are drawn with.
        ShaderSystem::lookUpShader(name, handle, int(ShaderKind::Ground));
        return handle.isValid();
    };
    host.loadObject = [](const String& name, ResourceHandle& handle) {
        handle.loadResource(name);
        return handle.isValid();
    };
    host.cameraOffset = [] {
        const GraphicsSystem* graphics = GraphicsSystem::instance();
        return graphics ? graphics->getCameraOffset(graphics->getZoom(true), false) : Vector3(0.0f, 0.0f, 0.0f);
    };
    return host;
}

}  // namespace

void startUp()
{
    Editor::create();
    // The callbacks must be in place before the editor registers its commands, since those may use
    // them.
    Editor::instance()->host() = programHost();
    Editor::instance()->registerCommands();
    ModelEditor::create();
    ModelEditor::instance()->registerCommands();

    // A reload replaces the menus, so both editors have to find their widgets again. Looking the
    // instances up inside the callback keeps it harmless once they are destroyed.
    if (UISystem* ui = UISystem::instance())
        ui->addReloadCallback([] {
            if (Editor* e = Editor::instance())
                e->rebuildUI();
            if (ModelEditor* m = ModelEditor::instance())
                m->rebuildUI();
        });
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        FrameSystems& frame = graphics->frameSystems();
        frame.isAreaEditorActive = [] { return Editor::instance() && Editor::instance()->isActive(); };
        frame.isModelEditorActive = [] { return ModelEditor::instance() && ModelEditor::instance()->isActive(); };
        // Only the model editor is updated here; the area editor updates itself from its own draw.
        frame.updateEditors = [](float seconds) {
            if (ModelEditor* m = ModelEditor::instance())
                m->update(seconds);
        };
        frame.drawEditors = [] {
            if (Editor* e = Editor::instance())
                e->draw();
            if (ModelEditor* m = ModelEditor::instance())
                m->draw();
        };
    }
    if (ClientFrontEnd* client = ClientFrontEnd::instance()) {
        ClientInputTakers& takers = client->inputTakers();
        takers.editorKey = editorKey;
        takers.editorButton = editorButton;
    }
}

void shutDown()
{
    // The hooks go first, so that neither the frame nor the input chain can call into an editor
    // being destroyed.
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        FrameSystems& frame = graphics->frameSystems();
        frame.isAreaEditorActive = nullptr;
        frame.isModelEditorActive = nullptr;
        frame.updateEditors = nullptr;
        frame.drawEditors = nullptr;
    }
    if (ClientFrontEnd* client = ClientFrontEnd::instance()) {
        ClientInputTakers& takers = client->inputTakers();
        takers.editorKey = nullptr;
        takers.editorButton = nullptr;
        client->clearKeyHandler(editorKey);
        // clearMouseHandler takes no argument to say whose handler to remove, so the check keeps
        // another owner's handler in place.
        if (client->getMouseHandler() == editorButton)
            client->clearMouseHandler();
    }
    ModelEditor::destroy();
    Editor::destroy();
}

}  // namespace editors
