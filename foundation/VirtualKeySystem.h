#pragma once
// Key bindings: named actions ("virtual keys") bound to a keyboard key or a
// mouse button. Game code asks about the binding, never the real key. The
// bindings come from the VirtualKey lines of the configuration files and are
// written back to user.cfg whenever one changes.
//
// A virtual key code is 256 + the binding's index, so one int can hold either
// a real key code (below 256) or a binding.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"

class TextParser;

struct VirtualKeyMapping {
    String name;     // matched ignoring case
    String keyText;  // the bound key's or button's name; empty when unknown
    // The text of a line that names no key known here (no key names loaded,
    // or another language's): written back unchanged until a key is chosen.
    String keptText;
    int32_t keyKind = 0;   // 0 keyboard key, 1 mouse button
    int32_t keyCode = -1;  // key code or button index, -1 when unbound
    String defaultText;    // the key text of the binding's first VirtualKey line
    int32_t defaultCode = -1;
    int32_t defaultKind = 0;
};

class VirtualKeySystem {
public:
    static constexpr int firstVirtualKeyCode = 256;
    static constexpr int keyCommandCount = 256;
    static constexpr int keyKindKeyboard = 0;
    static constexpr int keyKindButton = 1;
    // More bindings than any set of menus makes; a damaged file cannot grow
    // the list past it.
    static constexpr int maxBindings = 4096;

    static void create();
    static void destroy();
    static VirtualKeySystem* instance() { return instance_; }

    // Registers resetVirtualKeys, then resolves the key names read so far.
    // Needs the key names of the localisation system.
    void registerCommands();

    // Reads the rest of a VirtualKey line: the binding name and the key name.
    void parseConfigLine(TextParser& parser);
    void resolveKeyNames();

    int findVirtualKey(const String& name, bool asCode) const;
    VirtualKeyMapping* getMapping(const String& name, bool create);
    int getMappedKey(int virtualKeyCode) const;
    int getMappedKeyKind(int virtualKeyCode) const;
    bool isMappedTo(int virtualKeyCode, int keyCode, int keyKind) const;
    String getMappedKeyText(int virtualKeyCode) const;

    // Binds the key and rewrites user.cfg. False when the name is unknown or
    // another binding holds the same key; the binding is made all the same.
    bool setMapping(const String& name, int keyCode, bool isButton);
    void resetToDefaults();

    // Appends one VirtualKey line per binding, in list order.
    void writeConfig(String& text) const;

    // Runs the key's command line, untrusted, on a press that is no repeat.
    bool executeKeyCommand(int keyCode, bool pressed, bool repeat);
    void setKeyCommand(int keyCode, const String& line);
    String getKeyCommand(int keyCode) const;

    int getMappingCount() const { return bindings_.count(); }
    const VirtualKeyMapping* getMappingAt(int index) const;

private:
    VirtualKeySystem();
    ~VirtualKeySystem();

    const VirtualKeyMapping* lookupCode(int virtualKeyCode) const;
    static void resetVirtualKeysHandler(const Array<String>& args);

    Array<String> keyCommands_;
    Array<VirtualKeyMapping*> bindings_;
    AssociativeUniqueMap<String, int, NonCaseStringCompare> indexByName_;

    static VirtualKeySystem* instance_;
};
