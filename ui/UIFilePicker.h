#pragma once
// A browser of the asset folders below a base folder, or of the records of
// an info procedure: folders first, a double click opens a folder or
// confirms a file, Back goes up. It builds its own Back, Cancel and Ok
// buttons, an optional text box for a typed file name and a scroll bar as
// widgets of its menu. A confirmed choice goes into the user variable as a
// path relative to the base folder, a success command runs, and the menu
// hides.

#include <cstdint>

#include "platform/TimerSystem.h"
#include "ui/UIWidget.h"

class UIScrollBar;
class UITextInput;

struct FileDesc {
    String name;
    String identifier;
    bool isDirectory = false;
};

class UIFilePicker : public UIWidget {
public:
    static constexpr float rowHeight = 15.0f;

    UIFilePicker();

    void draw() override;
    void update(float seconds) override;
    void clicked(int button, bool down, int x, int y) override;
    void refreshText(bool first) override;
    void addedToMenu() override;
    bool parseParm(const String& key, TextParser& parser) override;
    // "widgetCommand back", "cancel" or "ok"; any other line goes to the menu.
    void runCommand(const String& line) override;
    void forgetParentWidget(const UIWidget* widget) override;

    int getVisibleRows() const;
    // The entry under a UI point, -1 for none.
    int rowAt(int x, int y) const;
    const Array<FileDesc>& getEntries() const { return entries_; }
    int getSelected() const { return selectedEntry_; }
    const String& getCurrentFolder() const { return currentFolder_; }
    // The text a confirmation stores (see the result rules).
    String getResult() const;
    // A choice Ok would confirm.
    bool isValidChoice() const;
    UIWidget* getOkButton() const { return okButton_; }
    UIScrollBar* getScrollBar() const { return scrollBar_; }

private:
    void fill();
    void enterFolder(const String& name);
    void reset();
    void confirm();
    void goBack();
    void ok();
    // The typed name as a name inside the current folder: refused (false)
    // when it climbs out or is absolute; a file listed here under another
    // case takes the listed spelling.
    bool resolveTypedName(String& name) const;
    UIWidget* makeButton(const Vector2& at, const char* text, const char* command);

    String baseDirectory_;
    String currentFolder_;
    Array<String> extensions_;
    Array<FileDesc> entries_;
    int32_t selectedEntry_ = -1;
    Time lastClickTime_;
    UIWidget* cancelButton_ = nullptr;
    UIWidget* okButton_ = nullptr;
    UIWidget* backButton_ = nullptr;
    UITextInput* textInput_ = nullptr;
    UIScrollBar* scrollBar_ = nullptr;
    bool pickingFile_ = true;
    String successCommand_;
    String infoProc_;
    bool textBox_ = false;
    UserVarHandle tempUserVar_;
    bool useIdentifier_ = false;
};
