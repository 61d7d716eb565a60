/*
 * Keeps the program's named settings in one installed system, fills them from configuration files
 * and writes the saved ones back to user.cfg. Installing a system reads the files through
 * parseConfigLine, which creates or changes variables with find and setString. A setter updates
 * the text, float and int readings together and ends in onChanged, which may rewrite user.cfg.
 * Handles keep a plain pointer with the generation it was bound under, so an install or destroy
 * makes them invalid until they are bound again.
 */
#include "foundation/UserVarSystem.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "foundation/VirtualKeySystem.h"

UserVarSystemBase* UserVarSystemBase::instance_ = nullptr;
uint32_t UserVarSystemBase::generation_ = 0;

namespace {
// The float truncated toward zero, held inside the int range (NaN reads as 0).
int truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // INT_MAX has no exact float, so the limit tested is 2^31 itself, ahead of a cast that would
    // be undefined there: 3e9 gives 2147483647, while -2.7 gives -2.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

// A value a variable can hold: inside the float range, a NaN as 0, so that
// arithmetic on variables never stores (or saves) a value that isn't finite.
float finiteFloat(double value)
{
    if (std::isnan(value))
        return 0.0f;
    // Compared as double, before the narrowing: a text of 1e39 ends as FLT_MAX.
    if (value > double(FLT_MAX))
        return FLT_MAX;
    if (value < -double(FLT_MAX))
        return -FLT_MAX;
    return float(value);
}

// The configuration-file form of a value, and whether it reads back as the value.
bool writtenExactly(const String& value, String& written)
{
    written = CommandSystem::quoteArgument(value);
    TextParser parser;
    parser.setBuffer(written.data(), written.length(), false);
    String readBack;
    String more;
    // All three tests matter: a word must be found, it must equal the value, and nothing may
    // follow it, or part of the value would be read as a further word.
    return parser.readToken(readBack, false) && readBack == value && !parser.readToken(more, false);
}

void printVarsHandler(const Array<String>&)
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        vars->printVars();
}

void toggleUserVarHandler(const Array<String>& args)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (vars && args.count() >= 1)
        vars->toggle(args[0]);
}

void setUserVarHandler(const Array<String>& args)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (vars && args.count() >= 2)
        vars->setString(args[0], args[1]);
}

void clearUserVarHandler(const Array<String>& args)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (vars && args.count() >= 1)
        vars->setString(args[0], "");
}

void addFloatUserVarHandler(const Array<String>& args)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars || args.count() < 2)
        return;
    if (UserVar* var = vars->find(args[0], "", false))
        var->setFloat(finiteFloat(double(var->getFloat()) + std::atof(args[1].c_str())), false);
}
}

// ---------------------------------------------------------------- UserVar

void UserVar::setString(const String& text, bool deferSave)
{
    if (text == value_)
        return;
    value_ = text;
    // The two readings are parsed separately and can differ: 1e3 reads as 1000 for the float but 1
    // for the int, and abc gives 0 for both.
    floatValue_ = finiteFloat(std::atof(value_.c_str()));
    intValue_ = std::atoi(value_.c_str());
    onChanged(deferSave);
}

void UserVar::setInt(int value, bool deferSave)
{
    // A new variable already reads as 0 with empty text, so the empty test lets setInt(0) store
    // the text 0.
    if (value == intValue_ && !value_.empty())
        return;
    intValue_ = value;
    value_ = formatString("%d", value);
    floatValue_ = float(value);
    onChanged(deferSave);
}

void UserVar::setFloat(float value, bool deferSave)
{
    // Made finite before the comparison, since a NaN equals nothing and would count as a change
    // every time.
    value = finiteFloat(double(value));
    if (value == floatValue_ && !value_.empty())
        return;
    floatValue_ = value;
    value_ = formatString("%f", double(value));
    intValue_ = truncateToInt(value);
    onChanged(deferSave);
}

void UserVar::resetToDefault()
{
    // Goes through setString, so a saved variable is written out as well. Until a first change has
    // recorded a default, both texts are empty and nothing happens.
    setString(defaultText_, false);
}

void UserVar::onChanged(bool deferSave)
{
    changed_ = true;
    // Deferring skips only this write; the new value goes out with the next one, which builds the
    // file anew from the saved variables.
    if (save_ && !deferSave)
        if (UserVarSystemBase* vars = UserVarSystemBase::instance())
            vars->writeUserConfig();
    // The first change fixes the default, whichever setter made it: a variable created with empty
    // text and then set to 5 has 5 as its default.
    if (!hasDefault_) {
        defaultText_ = value_;
        hasDefault_ = true;
    }
}

// ---------------------------------------------------------------- registry

UserVarSystemBase::~UserVarSystemBase()
{
    // The variables come from new in find and the map holds bare pointers, so they are released
    // here. Handles may still hold those pointers; isValid keeps them from being used.
    vars_.deleteMembers();
}

void UserVarSystemBase::install(UserVarSystemBase* system)
{
    // The pointer is cleared before the delete, so that code run by the old system's destructor
    // finds no installed system. Installing the same system again keeps it and reads the files
    // once more.
    if (instance_ && instance_ != system) {
        UserVarSystemBase* old = instance_;
        instance_ = nullptr;
        delete old;
    }
    instance_ = system;
    ++generation_;
    if (!system)
        return;
    // Not ready while the files are read: handles count as invalid and give 0, false or empty text
    // until loading ends.
    system->ready_ = false;
    system->loadDefaultConfig();
    system->ready_ = true;
}

void UserVarSystemBase::destroy()
{
    UserVarSystemBase* old = instance_;
    instance_ = nullptr;
    ++generation_;
    delete old;
}

void UserVarSystemBase::registerCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    commands->addCommand("printvars", printVarsHandler, "", "", "Prints out all of the user vars");
    commands->addCommand("toggleUserVar", toggleUserVarHandler, "s", "varName", "Toggles the user var specified");
    commands->addCommand("setUserVar", setUserVarHandler, "ss", "varName varValue",
                         "Sets the user var specified to the specified value");
    commands->addCommand("clearUserVar", clearUserVarHandler, "s", "varName", "Clears the user var specified");
    commands->addCommand("addFloatUserVar", addFloatUserVarHandler, "sf", "varName floatValue",
                         "Addes to the specified var");
}

void UserVarSystemBase::parseConfigLine(TextParser& parser, const String& firstWord, bool allowFlags)
{
    String value;
    parser.readToken(value, false);  // a missing value is the empty text

    // An empty quoted word, or a word holding a zero byte, is no name that
    // could be told apart from others or read back.
    UserVar* var = nullptr;
    if (!firstWord.empty() && static_cast<const std::string&>(firstWord).find('\0') == std::string::npos) {
        // For a new variable find has already stored the value, which, unless empty, also becomes
        // its default, and the next call changes nothing. A known one keeps its default and
        // changes only its value.
        var = find(firstWord, value, true);
        var->setString(value, true);  // reading a file never rewrites user.cfg
    }

    String word;
    // Runs to the line's end even when flags aren't allowed, so that leftover words aren't taken
    // for the next variable name. In default.cfg a line such as volume 5 Save marks the variable
    // for saving.
    while (parser.readToken(word, false)) {
        if (!allowFlags || !var)
            continue;
        if (word.compareNoCase("Save") == 0)
            var->setSave(true);
        else if (word.compareNoCase("vidRestart") == 0)
            var->setVidRestart(true);
    }
}

// A known variable ignores defaultText. The system keeps ownership of the result, which is null
// only when the name is unknown and create is false.
UserVar* UserVarSystemBase::find(const String& name, const String& defaultText, bool create)
{
    auto it = vars_.find(name);
    if (it != vars_.end())
        return it->second;
    if (!create)
        return nullptr;
    UserVar* var = new UserVar(name);
    vars_.emplace(name, var);
    // Records defaultText as the default unless it is empty. The save flag is still off, so no
    // file is written.
    var->setString(defaultText, false);
    return var;
}

const UserVar* UserVarSystemBase::lookup(const String& name) const
{
    auto it = vars_.find(name);
    return it == vars_.end() ? nullptr : it->second;
}

bool UserVarSystemBase::loadConfigFile(const String& fileName, bool allowFlags, bool userFolder)
{
    String path;
    if (!getConfigPath(fileName, userFolder, path))
        return false;
    char* buffer = nullptr;
    int length = 0;
    readWholeFileByPath(path, buffer, length);
    if (!buffer || length <= 0) {
        delete[] buffer;
        return false;
    }
    // The parser reads straight from the buffer without copying it, so the buffer is released only
    // after parsing.
    parseConfigText(buffer, length, allowFlags);
    delete[] buffer;
    return true;
}

void UserVarSystemBase::parseConfigText(const char* text, int length, bool allowFlags)
{
    if (!text || length <= 0)
        return;
    TextParser parser;
    parser.setBuffer(text, length, true);
    String word;
    // Every word read moves past at least one byte, so a damaged file cannot
    // keep the loop going beyond its length.
    for (int lines = 0; lines <= length && parser.readToken(word, true); ++lines)
        parseConfigLine(parser, word, allowFlags);
}

String UserVarSystemBase::buildUserConfig()
{
    String text;
    for (const auto& entry : vars_) {
        const UserVar* var = entry.second;
        if (!var->isSave())
            continue;
        // Written so that reading it back gives the value: quoted when it holds
        // a blank, a quote or a comment mark. Some values have no such form
        // (a line end, or a backslash right before the closing quote, which
        // would escape it): those are left out rather than saved changed.
        String written;
        // An empty value skips the test and leaves the name alone on its line, which
        // parseConfigLine reads back as empty text.
        if (!var->getString().empty() && !writtenExactly(var->getString(), written)) {
            logWarning("%s is not saved in user.cfg: its value can't be written so that it reads back the same\n",
                       var->getName().c_str());
            continue;
        }
        text += var->getName();
        text += " ";
        text += written;
        text += "\n";
    }
    text += "\n";
    writeExtraConfig(text);
    return text;
}

void UserVarSystemBase::writeUserConfig()
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return;
    const String text = buildUserConfig();
    // An unwritable user.cfg is skipped without a message.
    files->saveBytes("user.cfg", DirWritableUser, text.data(), text.length());
}

void UserVarSystemBase::setInt(const String& name, int value)
{
    find(name, "", true)->setInt(value, false);
}

void UserVarSystemBase::setString(const String& name, const String& text)
{
    find(name, text, true)->setString(text, false);
}

void UserVarSystemBase::toggle(const String& name)
{
    // An unknown name starts at 0 and so ends at 1. The int reading decides: 0.5 counts as 0 and
    // becomes 1, while 7 becomes 0.
    UserVar* var = find(name, "0", true);
    var->setString(formatString("%d", var->getInt() == 0 ? 1 : 0), false);
}

bool UserVarSystemBase::getBool(const String& name) const
{
    const UserVar* var = lookup(name);
    return var ? var->getBool() : false;
}

float UserVarSystemBase::getFloat(const String& name) const
{
    const UserVar* var = lookup(name);
    return var ? var->getFloat() : 0.0f;
}

int UserVarSystemBase::getInt(const String& name) const
{
    const UserVar* var = lookup(name);
    return var ? var->getInt() : 0;
}

String UserVarSystemBase::getString(const String& name) const
{
    const UserVar* var = lookup(name);
    return var ? var->getString() : String();
}

// Called again with the name it last returned, this steps through the names that start with
// prefix. If snd_a and snd_b are the matches, in that order, an empty current gives snd_a, snd_a
// gives snd_b, and snd_b gives the empty text, as does a current that isn't in the map.
String UserVarSystemBase::completeName(const String& prefix, const String& current) const
{
    bool passedCurrent = current.empty();
    for (const auto& entry : vars_) {
        if (!passedCurrent) {
            passedCurrent = entry.first.compareNoCase(current) == 0;
            continue;
        }
        if (entry.first.startsWithNoCase(prefix))
            return entry.first;
    }
    return "";
}

void UserVarSystemBase::collectByPrefix(const String& prefix, Array<UserVar*>& list) const
{
    for (const auto& entry : vars_)
        if (entry.first.startsWithNoCase(prefix))
            list.push_back(entry.second);
}

void UserVarSystemBase::printVars()
{
    printLogLine(formatString("%d Vars\n", getVarCount()));
    printLogLine("-----------\n");
    for (const auto& entry : vars_)
        printLogLine(entry.second->getName() + " - " + entry.second->getString() + "\n");
}

void UserVarSystemBase::printStats()
{
    printLogLine("\nUserVar System Stats\n");
    printLogLine("-----------------\n");
    printLogLine("-----------------\n");
}

// ---------------------------------------------------------------- UserVarSystem

void UserVarSystem::loadDefaultConfig()
{
    // Later files override earlier ones; only default.cfg may mark variables.
    loadConfigFile("default.cfg", true, false);
    loadConfigFile("buildAlt.cfg", false, false);
    loadConfigFile("build.cfg", false, false);
    loadConfigFile("zones.cfg", false, false);
    loadConfigFile("zones.cfg", false, true);
    // Read last, so saved choices win. If default.cfg sets volume to 1 and user.cfg to 0.5, the
    // value is 0.5 and the default stays 1.
    loadConfigFile("user.cfg", false, true);
}

void UserVarSystem::parseConfigLine(TextParser& parser, const String& firstWord, bool allowFlags)
{
    if (firstWord.compareNoCase("VirtualKey") == 0) {
        // Key bindings belong to the key-binding system; whatever it leaves
        // of the line is passed over.
        if (VirtualKeySystem* keys = VirtualKeySystem::instance())
            keys->parseConfigLine(parser);
        String word;
        while (parser.readToken(word, false)) {}
        return;
    }
    UserVarSystemBase::parseConfigLine(parser, firstWord, allowFlags);
}

void UserVarSystem::writeExtraConfig(String& text)
{
    if (VirtualKeySystem* keys = VirtualKeySystem::instance())
        keys->writeConfig(text);
}

void UserVarSystem::printMessage(const String& text)
{
    if (LogSystemBase* log = LogSystemBase::instance())
        log->printError(text);
}

void UserVarSystem::printLogLine(const String& text)
{
    if (LogSystemBase* log = LogSystemBase::instance())
        log->printDeveloper(text);
}

bool UserVarSystem::getConfigPath(const String& fileName, bool userFolder, String& path)
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return false;
    // User files are looked for in the directory kind that writeUserConfig saves to, so what was
    // saved is read back.
    const int kind = userFolder ? DirWritableUser : DirReadOnlyUser;
    if (files->getDirectory(kind).empty())
        return false;  // never a path at the root of the disk
    path = files->getFullPath(fileName, kind);
    return true;
}

// ---------------------------------------------------------------- handle

void UserVarHandle::bind(const String& name, const String& defaultText)
{
    // A variable that already exists keeps its value, whatever default is given. With no system
    // installed the handle stays invalid until it is bound again, even if a system is installed
    // later.
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    var_ = vars ? vars->find(name, defaultText, true) : nullptr;
    generation_ = UserVarSystemBase::getGeneration();
}

bool UserVarHandle::isValid(bool report) const
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    // After a system was replaced, var_ is non-null but points at a deleted variable; the
    // generation test catches that, so the accessors ask here before touching it.
    const bool valid = var_ && vars && vars->isReady() && generation_ == UserVarSystemBase::getGeneration();
    if (!valid && report && vars)
        vars->printMessage("Trying to reference a userVar before it has been set up!\n");
    return valid;
}

bool UserVarHandle::getBool() const
{
    return isValid(true) ? var_->getBool() : false;
}

int UserVarHandle::getInt() const
{
    return isValid(true) ? var_->getInt() : 0;
}

float UserVarHandle::getFloat() const
{
    return isValid(true) ? var_->getFloat() : 0.0f;
}

String UserVarHandle::getString() const
{
    return isValid(true) ? var_->getString() : String();
}

String UserVarHandle::getName() const
{
    return isValid(true) ? var_->getName() : String();
}

// Writes and the changed flag, polled every frame, stay quiet on an unset handle.
void UserVarHandle::setInt(int value, bool deferSave)
{
    if (isValid(false))
        var_->setInt(value, deferSave);
}

void UserVarHandle::setString(const String& text, bool deferSave)
{
    if (isValid(false))
        var_->setString(text, deferSave);
}

void UserVarHandle::setSave(bool save)
{
    if (isValid(false))
        var_->setSave(save);
}

bool UserVarHandle::hasChanged() const
{
    return isValid(false) ? var_->hasChanged() : false;
}

void UserVarHandle::clearChanged()
{
    // The flag sits in the variable, so clearing it here clears it for every handle bound to the
    // same one.
    if (isValid(false))
        var_->clearChanged();
}
