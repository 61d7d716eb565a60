/*
 * Keeps a table of named bindings to real keys or mouse buttons, and beside it one command line
 * per key code. Configuration lines fill in key texts; resolveKeyNames() then turns those texts
 * into codes, so it has to run after the lines are read and before a lookup can find a bound key.
 * Lookups go from virtual key code to list index to mapping. setMapping() and resetToDefaults()
 * change text, code and kind together and then have the user configuration written, while
 * writeConfig() turns the bindings back into lines. Bindings stay in the list until the system is
 * destroyed, which keeps virtual key codes stable.
 */
#include "foundation/VirtualKeySystem.h"

#include "foundation/CommandSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "foundation/UserVarSystem.h"
#include "platform/InputSystem.h"

VirtualKeySystem* VirtualKeySystem::instance_ = nullptr;

namespace {

// A NUL inside the name would cut it short wherever it is passed on as a C string, as the warnings
// below do.
bool isUsableName(const String& name)
{
    return !name.empty() && static_cast<const std::string&>(name).find('\0') == std::string::npos;
}

// The key text between double quotes, read back as written. A text ending in
// a backslash cannot be quoted (the backslash would escape the closing
// quote); being free of blanks and quotes, it is written bare.
String quoteKeyText(const String& text)
{
    const String argument = CommandSystem::quoteArgument(text);
    // Already quoted by quoteArgument(); a second pair of quotes would spoil the text.
    if (!argument.empty() && argument[0] == '"')
        return argument;
    if (!text.empty() && text.back() == '\\')
        return argument;
    return "\"" + argument + "\"";
}

String keyOrButtonName(int code, int kind)
{
    return kind == VirtualKeySystem::keyKindButton ? InputSystem::getButtonName(code) : InputSystem::getKeyName(code);
}

void writeUserConfig()
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        vars->writeUserConfig();
}

}

// All the slots exist from the start, so a range check against keyCommandCount is enough before
// indexing.
VirtualKeySystem::VirtualKeySystem() : keyCommands_(keyCommandCount)
{
}

VirtualKeySystem::~VirtualKeySystem()
{
    // The list owns the mappings made in getMapping(); the name map holds only indices into it.
    bindings_.deleteMembers();
}

void VirtualKeySystem::create()
{
    if (!instance_)
        instance_ = new VirtualKeySystem();
}

void VirtualKeySystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

void VirtualKeySystem::resetVirtualKeysHandler(const Array<String>&)
{
    // destroy() does not unregister the command, so it can arrive when there is no instance.
    if (instance_)
        instance_->resetToDefaults();
}

void VirtualKeySystem::registerCommands()
{
    if (CommandSystem* commands = CommandSystem::instance())
        commands->addCommand("resetVirtualKeys", resetVirtualKeysHandler, "", "",
                             "Resets the virtual keys back to their defaults");
    resolveKeyNames();
}

void VirtualKeySystem::parseConfigLine(TextParser& parser)
{
    String name;
    UCString wideKey;
    // Both tokens are read before the name is judged, so a line with a bad name is still consumed.
    const bool hasName = parser.readToken(name, false);
    parser.readTokenWide(wideKey, false);  // a missing key reads as the empty text
    if (!hasName || !isUsableName(name))
        return;

    String key;
    if (LocSystem* loc = LocSystem::instance())
        key = loc->toCodePage(wideKey);
    else
        key.setFromUCString(wideKey);

    // A later line for a known name reuses its mapping and replaces the key text. The code stays
    // as it was until resolveKeyNames() runs.
    VirtualKeyMapping* mapping = getMapping(name, true);
    if (!mapping)
        return;
    mapping->keyText = key;
    // The first text that is not empty becomes the default: "Space" followed by "J" for one name
    // leaves J bound and Space as the default.
    if (mapping->defaultText.empty())
        mapping->defaultText = key;
}

void VirtualKeySystem::resolveKeyNames()
{
    for (VirtualKeyMapping* mapping : bindings_) {
        mapping->keyKind = keyKindKeyboard;
        mapping->keyCode = InputSystem::getKeyCode(mapping->keyText, false);
        // Keyboard names win; a button is looked up only when no key has that name.
        if (mapping->keyCode == -1) {
            mapping->keyCode = InputSystem::getButtonIndex(mapping->keyText, false);
            mapping->keyKind = keyKindButton;
        }
        if (mapping->keyCode == -1) {
            mapping->keyKind = keyKindKeyboard;
            // With no text there is nothing to report, and a text kept by an earlier pass stays.
            if (!mapping->keyText.empty()) {
                logWarning("Key binding %s names no key or button: %s\n", mapping->name.c_str(),
                           mapping->keyText.c_str());
                mapping->keptText = mapping->keyText;
            }
            mapping->keyText.clear();
        } else {
            mapping->keptText.clear();
        }

        // A default that names a mouse button stays a mouse button, so that a
        // reset gives it back rather than unbinding it.
        mapping->defaultCode = -1;
        mapping->defaultKind = keyKindKeyboard;
        if (!mapping->defaultText.empty()) {
            mapping->defaultCode = InputSystem::getKeyCode(mapping->defaultText, false);
            if (mapping->defaultCode == -1) {
                mapping->defaultCode = InputSystem::getButtonIndex(mapping->defaultText, false);
                // The kind changes only on success, so an unknown default stays at -1 and
                // keyboard, the same pair an unbound binding has. resetToDefaults() relies on that
                // to see the two as equal.
                if (mapping->defaultCode != -1)
                    mapping->defaultKind = keyKindButton;
            }
        }
    }
}

int VirtualKeySystem::findVirtualKey(const String& name, bool asCode) const
{
    auto it = indexByName_.find(name);
    if (it == indexByName_.end())
        return -1;
    // The binding at index 3 has the code 256 + 3 = 259.
    return asCode ? firstVirtualKeyCode + it->second : it->second;
}

VirtualKeyMapping* VirtualKeySystem::getMapping(const String& name, bool create)
{
    const int index = findVirtualKey(name, false);
    if (index != -1)
        return bindings_[size_t(index)];
    if (!create || !isUsableName(name))
        return nullptr;
    if (bindings_.count() >= maxBindings) {
        logWarning("Too many key bindings, %s is not added\n", name.c_str());
        return nullptr;
    }
    VirtualKeyMapping* mapping = new VirtualKeyMapping();
    mapping->name = name;
    // The count before the push is the new binding's index, so this must come before push_back().
    indexByName_[name] = bindings_.count();
    bindings_.push_back(mapping);
    return mapping;
}

const VirtualKeyMapping* VirtualKeySystem::getMappingAt(int index) const
{
    if (index < 0 || index >= bindings_.count())
        return nullptr;
    return bindings_[size_t(index)];
}

const VirtualKeyMapping* VirtualKeySystem::lookupCode(int virtualKeyCode) const
{
    // Codes below 256 are real keys and have no mapping; callers then answer with -1, the keyboard
    // kind or an empty text. Codes past the last binding end the same way through getMappingAt().
    if (virtualKeyCode < firstVirtualKeyCode)
        return nullptr;
    return getMappingAt(virtualKeyCode - firstVirtualKeyCode);
}

int VirtualKeySystem::getMappedKey(int virtualKeyCode) const
{
    const VirtualKeyMapping* mapping = lookupCode(virtualKeyCode);
    return mapping ? mapping->keyCode : -1;
}

int VirtualKeySystem::getMappedKeyKind(int virtualKeyCode) const
{
    const VirtualKeyMapping* mapping = lookupCode(virtualKeyCode);
    return mapping ? mapping->keyKind : keyKindKeyboard;
}

bool VirtualKeySystem::isMappedTo(int virtualKeyCode, int keyCode, int keyKind) const
{
    const VirtualKeyMapping* mapping = lookupCode(virtualKeyCode);
    // The kind has to match too, since a key code and a button index can be the same number.
    return mapping && mapping->keyCode == keyCode && mapping->keyKind == keyKind;
}

String VirtualKeySystem::getMappedKeyText(int virtualKeyCode) const
{
    const VirtualKeyMapping* mapping = lookupCode(virtualKeyCode);
    return mapping ? mapping->keyText : String();
}

bool VirtualKeySystem::setMapping(const String& name, int keyCode, bool isButton)
{
    VirtualKeyMapping* mapping = getMapping(name, false);
    if (!mapping)
        return false;

    const int kind = isButton ? keyKindButton : keyKindKeyboard;
    const String keyName = keyOrButtonName(keyCode, kind);
    // A code without a name changes nothing and writes nothing, but the check for shared keys
    // below still runs on the binding as it stands.
    if (!keyName.empty()) {
        mapping->keyText = keyName;
        mapping->keptText.clear();
        mapping->keyCode = keyCode;
        mapping->keyKind = kind;
        writeUserConfig();
        // The press that chose the key must not act as well.
        if (InputSystem* input = InputSystem::instance()) {
            if (isButton)
                input->consumeButton(keyCode);
            else
                input->consumeKey(unsigned(keyCode));
        }
    }

    // Another holder of the key is only reported through the result; it keeps its binding, so one
    // key can serve both.
    for (const VirtualKeyMapping* other : bindings_)
        if (other != mapping && other->keyCode == mapping->keyCode && other->keyKind == mapping->keyKind)
            return false;
    return true;
}

void VirtualKeySystem::resetToDefaults()
{
    for (VirtualKeyMapping* mapping : bindings_) {
        // An unbound binding whose default is unknown here matches as well and is skipped, which
        // leaves its kept text alone.
        if (mapping->keyCode == mapping->defaultCode && mapping->keyKind == mapping->defaultKind)
            continue;
        mapping->keyText = keyOrButtonName(mapping->defaultCode, mapping->defaultKind);
        // A default that names no key here leaves the binding unbound; keeping its text lets
        // writeConfig() write that name instead of losing it.
        mapping->keptText = mapping->defaultCode == -1 ? mapping->defaultText : String();
        mapping->keyCode = mapping->defaultCode;
        mapping->keyKind = mapping->defaultKind;
    }
    // Written once after the loop, not once per binding.
    writeUserConfig();
}

void VirtualKeySystem::writeConfig(String& text) const
{
    for (const VirtualKeyMapping* mapping : bindings_) {
        text += "VirtualKey ";
        text += CommandSystem::quoteArgument(mapping->name);
        text += " ";
        // The kept text stands in only while the binding is unbound; once a key is known, its own
        // name is written.
        text += quoteKeyText(mapping->keyCode == -1 && !mapping->keptText.empty() ? mapping->keptText
                                                                                  : mapping->keyText);
        text += "\n";
    }
}

bool VirtualKeySystem::executeKeyCommand(int keyCode, bool pressed, bool repeat)
{
    if (!pressed || repeat || keyCode < 0 || keyCode >= keyCommandCount)
        return false;
    // A copy, because the command being run may call setKeyCommand() for this same key and replace
    // the slot.
    const String line = keyCommands_[size_t(keyCode)];
    if (line.empty())
        return false;
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeCommand(line, CommandOrigin::Typed);
    // A key with a command line counts as handled even when there is no command system to run it.
    return true;
}

void VirtualKeySystem::setKeyCommand(int keyCode, const String& line)
{
    // A code out of range is ignored without a warning. An empty line removes the key's command,
    // since executeKeyCommand() treats it as none.
    if (keyCode >= 0 && keyCode < keyCommandCount)
        keyCommands_[size_t(keyCode)] = line;
}

String VirtualKeySystem::getKeyCommand(int keyCode) const
{
    if (keyCode < 0 || keyCode >= keyCommandCount)
        return String();
    return keyCommands_[size_t(keyCode)];
}
