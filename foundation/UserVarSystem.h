#pragma once
// User variables: the named settings of the whole program, each one text with
// its float and int readings, and the configuration files that set them.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"

class TextParser;

class UserVar {
public:
    explicit UserVar(const String& name) : name_(name) {}

    // A change sets the changed flag and, for a saved variable and unless
    // deferSave, rewrites user.cfg at once.
    void setString(const String& text, bool deferSave);
    void setInt(int value, bool deferSave);
    void setFloat(float value, bool deferSave);
    void resetToDefault();

    const String& getString() const { return value_; }
    float getFloat() const { return floatValue_; }
    int getInt() const { return intValue_; }
    bool getBool() const { return intValue_ != 0; }
    const String& getName() const { return name_; }
    const String& getDefault() const { return defaultText_; }
    bool hasDefault() const { return hasDefault_; }

    bool hasChanged() const { return changed_; }
    void clearChanged() { changed_ = false; }
    bool isSave() const { return save_; }
    void setSave(bool save) { save_ = save; }
    bool isVidRestart() const { return vidRestart_; }
    void setVidRestart(bool vidRestart) { vidRestart_ = vidRestart; }

private:
    void onChanged(bool deferSave);

    String value_;
    float floatValue_ = 0.0f;
    int intValue_ = 0;
    bool hasDefault_ = false;
    String defaultText_;
    bool changed_ = false;
    bool save_ = false;
    bool vidRestart_ = false;
    String name_;
};

class UserVarSystemBase {
public:
    virtual ~UserVarSystemBase();

    // Makes system the singleton (deleting one that exists) and reads the
    // configuration files; the system is ready afterwards.
    static void install(UserVarSystemBase* system);
    static void destroy();
    static UserVarSystemBase* instance() { return instance_; }
    // Changes with every install and destroy, so handles can tell a variable
    // of a system that is gone.
    static uint32_t getGeneration() { return generation_; }

    virtual void loadDefaultConfig() {}
    virtual void registerCommands();
    virtual void parseConfigLine(TextParser& parser, const String& firstWord, bool allowFlags);
    // Appends what follows the variable lines of user.cfg.
    virtual void writeExtraConfig(String& text) { (void)text; }
    virtual void printMessage(const String& text) { (void)text; }
    virtual void printLogLine(const String& text) { (void)text; }
    virtual bool getConfigPath(const String& fileName, bool userFolder, String& path)
    {
        (void)fileName;
        (void)userFolder;
        (void)path;
        return false;
    }

    UserVar* find(const String& name, const String& defaultText, bool create);
    bool loadConfigFile(const String& fileName, bool allowFlags, bool userFolder);
    // Reads configuration text already in memory.
    void parseConfigText(const char* text, int length, bool allowFlags);
    void writeUserConfig();
    // The text writeUserConfig saves.
    String buildUserConfig();

    void setInt(const String& name, int value);
    void setString(const String& name, const String& text);
    void toggle(const String& name);
    bool getBool(const String& name) const;
    float getFloat(const String& name) const;
    int getInt(const String& name) const;
    String getString(const String& name) const;

    String completeName(const String& prefix, const String& current) const;
    void collectByPrefix(const String& prefix, Array<UserVar*>& list) const;
    void printVars();
    void printStats();

    bool isReady() const { return ready_; }
    int getVarCount() const { return int(vars_.size()); }

private:
    const UserVar* lookup(const String& name) const;

    bool ready_ = false;
    AssociativeUniqueMap<String, UserVar*, NonCaseStringCompare> vars_;

    static UserVarSystemBase* instance_;
    static uint32_t generation_;
};

// The system the program installs: configuration files from the user folders,
// messages to the log.
class UserVarSystem : public UserVarSystemBase {
public:
    void loadDefaultConfig() override;
    void parseConfigLine(TextParser& parser, const String& firstWord, bool allowFlags) override;
    void writeExtraConfig(String& text) override;
    void printMessage(const String& text) override;
    void printLogLine(const String& text) override;
    bool getConfigPath(const String& fileName, bool userFolder, String& path) override;
};

// A component's reference to one variable, bound once by name.
class UserVarHandle {
public:
    void bind(const String& name, const String& defaultText);
    bool isValid(bool report) const;

    bool getBool() const;
    int getInt() const;
    float getFloat() const;
    String getString() const;
    String getName() const;

    void setInt(int value, bool deferSave = false);
    void setString(const String& text, bool deferSave = false);
    void setSave(bool save);

    bool hasChanged() const;
    void clearChanged();

private:
    UserVar* var_ = nullptr;
    uint32_t generation_ = 0;
};
