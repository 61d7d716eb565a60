#pragma once
// Widgets that deal in text and keys: a long word-wrapped text with its own
// scroll bar, a one-line entry field bound to a user variable, and the key
// capture of the key-binding screen.

#include <cstdint>

#include "ui/UIWidget.h"

class UIScrollBar;

class UIText : public UIWidget {
public:
    // Room kept free at the right of each line for the scroll bar.
    static constexpr float lineMargin = 24.0f;

    UIText();

    void update(float seconds) override;
    void setVisible(bool visible) override;
    bool keyInput(int key, bool down) override;
    void updateTextSource() override;
    void refreshText(bool first) override;
    void addedToMenu() override;
    bool parseParm(const String& key, TextParser& parser) override;

    void setLocalizedText(const String& text);
    void loadTextFile(const String& name);
    void layoutText(const UCString& text);

    const Array<UCString>& getLines() const { return lines_; }
    int getVisibleLines() const { return visibleLines_; }
    UIScrollBar* getScrollBar() const { return scrollBar_; }

    // Measures text in the widget's font; tests give one of their own.
    using TextMeasure = float (*)(const UCString& text, bool height);
    void setTextMeasure(TextMeasure measure);

private:
    // The text sources' text, translated and laid out when it changed.
    void setLocalizedSourceText();
    float measureWidth(const UCString& text) const;
    float measureHeight(const UCString& text) const;

    String textFileName_;
    Array<UCString> lines_;
    int32_t visibleLines_ = 0;
    int32_t shownPosition_ = -1;
    UIScrollBar* scrollBar_ = nullptr;
    bool layoutChanged_ = false;
    Vector2 scrollBarOffset_;
    Vector2 scrollBarSize_;
    bool keyboardControl_ = false;
    bool resetOnShow_ = false;
    bool onlyUpdateOnShow_ = false;
    bool needsUpdate_ = true;
    TextMeasure measure_ = nullptr;
    // What the lines were laid out from, so an unchanged text is not laid out again.
    String localizedScratch_;
    String localizedSource_;
    int32_t localizedTextVersion_ = 0;
    Vector2 localizedSize_;
    bool localizedValid_ = false;
};

class UITextInput : public UIWidget {
public:
    UITextInput();

    void update(float seconds) override;
    bool keyInput(int key, bool down) override;
    void clicked(int button, bool down, int x, int y) override;
    bool parseParm(const String& key, TextParser& parser) override;

    // The key with the character it types in the current shift state (0 for none).
    bool typeKey(int key, bool down, char ch);
    const String& getEditedText() const { return edited_; }
    int getMaxCharacters() const { return maxCharacters_; }
    // A character the field takes: printable, and drawn by the font when one is loaded.
    bool isAcceptedCharacter(char ch) const;

private:
    String edited_;
    String enterRedirect_;
    String tabRedirect_;
    bool onlyAllowNumbers_ = false;
    bool allowTabs_ = false;
    bool masked_ = false;
    int32_t maxCharacters_ = -1;
};

class UIVirtualKeyInput : public UIWidget {
public:
    UIVirtualKeyInput();

    bool mouseButton(int button, bool down, int x, int y) override;
    bool keyInput(int key, bool down) override;
    bool haveFocus() const override { return true; }
    bool parseParm(const String& key, TextParser& parser) override;

private:
    // Binds the captured key or button, tells of a clash, closes the prompt.
    void capture(int code, bool isButton);

    UserVarHandle showUserVar_;
    UserVarHandle virtualKeyUserVar_;
    String duplicateMenuName_;
};
