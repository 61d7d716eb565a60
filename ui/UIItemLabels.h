#pragma once
// The labels the help widget puts over every object on screen while the
// show-items key is held: one pass gathers the objects, the next places
// their labels clear of each other. The draw and the hit test under the
// mouse run the same two steps in the same order, so a click lands on the
// label the player sees.

#include "foundation/Containers.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "ui/UIHelpPlacement.h"

class EntityClient;

struct ItemLabel {
    EntityClient* entity = nullptr;
    String text;
    // The object's point on screen and its text's measured size.
    Vector2 anchor;
    Vector2 textSize;
    // Set by the placement: where the text starts.
    Vector2 position;
};

class ItemLabels {
public:
    // Each label's anchor is a square of this size around the object's point.
    static constexpr float anchorSize = 32.0f;

    // Measures a text in the help widget's font.
    using MeasureText = Vector2 (*)(const String& text, void* context);

    // Gathers the labels of the client's objects (table order) that show an
    // overhead display, stand on a level and whose point is on screen.
    void gather(MeasureText measure, void* context);
    // Places every gathered label in order, each clear of those before it.
    void place(HelpPlacement& placement);
    // The first label whose box (text widened by the border margin, edges
    // included) holds the point; -1 for none.
    int findAt(const HelpPlacement& placement, float x, float y) const;

    Array<ItemLabel>& getLabels() { return labels_; }
    const Array<ItemLabel>& getLabels() const { return labels_; }
    int getCount() const { return count_; }
    // Empties the list but keeps its storage; add() then fills it again.
    void clear() { count_ = 0; }
    ItemLabel& add();

private:
    // The draw and the hit test of one frame place the very same labels: the
    // second finds them placed when the inputs and the recorded boxes are
    // those the last pass left.
    bool isPlacedAlready(const HelpPlacement& placement) const;
    void rememberPlacement(const HelpPlacement& placement);

    // Slots up to count_ are in use; the rest keep their strings' storage.
    Array<ItemLabel> labels_;
    int count_ = 0;

    // What the last pass read and what it wrote.
    struct PlacedLabel {
        Vector2 anchor;
        Vector2 textSize;
        Vector2 position;
    };
    Array<PlacedLabel> lastLabels_;
    Array<Vector2> lastMin_;
    Array<Vector2> lastMax_;
    Vector2 lastBorderMargin_;
    Vector2 lastAnchorGap_;
    bool lastValid_ = false;
};
