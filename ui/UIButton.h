#pragma once
// The framed push button of the menus (three pieces in three states, fired
// by a release over it after a press over it) and the check box that flips
// an integer user variable between "0" and "1".

#include "ui/UIWidget.h"

class UIButton : public UIWidget {
public:
    UIButton();

    void draw() override;
    bool drawsOnlyImagesAndText() const override { return true; }
    bool mouseButton(int button, bool down, int x, int y) override;
    bool parseParm(const String& key, TextParser& parser) override;

    const Color& getButtonColor() const { return buttonColor_; }

    // Which set of three pieces the button draws now.
    enum class Look { Normal, Highlighted, Pressed };
    Look getLook() const;

private:
    // Left, middle, right of the normal, highlighted and pressed looks.
    UITexture pieces_[9];
    Color buttonColor_;
};

class UICheckBox : public UIWidget {
public:
    static constexpr float largestBox = 16.0f;
    // The label starts this far right of the box's left edge.
    static constexpr float textIndent = 20.0f;

    UICheckBox();

    void draw() override;
    void clicked(int button, bool down, int x, int y) override;

    float getBoxSize() const;
    bool isTicked() const;

private:
    UITexture box_;
    UITexture tick_;
};
