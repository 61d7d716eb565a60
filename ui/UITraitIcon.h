#pragma once
// The icon of one trait of a covenant, with the trait's name and description
// as its tooltip. The relations menu makes two for each covenant row; the
// covenant is the one the widget's entity type and index name.

#include <cstdint>

#include "ui/UIWidget.h"

class CovenantTrait;

class UICovenantTraitIcon : public UIWidget {
public:
    void update(float seconds) override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;

    // Null without a covenant replica, for the player's own covenant, for
    // index -1 and outside the covenant's traits.
    const CovenantTrait* getTrait() const;
    void setTraitIndex(int index) { traitIndex_ = index; }
    int getTraitIndex() const { return traitIndex_; }

    // The tooltip of a trait: its name, and its description on the next line.
    static String getTraitText(const CovenantTrait& trait);

private:
    int32_t traitIndex_ = -1;
};
