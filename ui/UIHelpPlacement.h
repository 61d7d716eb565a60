#pragma once
// Where the help widget puts its boxes in the 640 by 480 UI space: a
// tooltip beside its anchor, the comparison box beside the tooltip, and item
// labels stacked so that none overlaps another. Kept apart from drawing so
// that the draw and the hit test place labels by the very same steps.

#include "foundation/Containers.h"
#include "foundation/Vector.h"

class HelpPlacement {
public:
    // A placed text: where the text starts and its size; the box around it
    // reaches borderMargin further on every side.
    struct Placed {
        Vector2 position;
        Vector2 size;
    };
    enum class Search { Both, Up, Down };

    static constexpr float screenWidth = 640.0f;
    static constexpr float screenHeight = 480.0f;
    // Boxes kept clear of the right and left screen edges.
    static constexpr float edgeMargin = 5.0f;

    HelpPlacement();

    Vector2 borderMargin{5.0f, 5.0f};
    // 20 sideways of the anchor, 24 above or below it.
    Vector2 anchorGap{20.0f, 24.0f};
    Vector2 basePosition;

    // A popup for a text of textSize next to the anchor; with avoid the box
    // moves clear of the labels placed so far and is recorded.
    Placed placePopup(const Vector2& anchorPosition, const Vector2& anchorSize, const Vector2& textSize, bool avoid,
                      bool clamp);
    // The comparison box beside the popup placed at (popupPosition, popupSize).
    Placed placeComparison(const Vector2& popupPosition, const Vector2& popupSize, const Vector2& textSize) const;
    // The y at which a box of boxSize starting at position overlaps no recorded
    // box, moving only up or down past the first recorded box it meets.
    float findFreeSpot(const Vector2& boxSize, const Vector2& position, Search search) const;

    // Forgets the recorded boxes (a new pass of labels).
    void clearPlaced();
    void recordBox(const Vector2& minimum, const Vector2& maximum);
    int getPlacedCount() const { return int(placedMin_.size()); }
    const Array<Vector2>& getPlacedMin() const { return placedMin_; }
    const Array<Vector2>& getPlacedMax() const { return placedMax_; }
    // The first recorded box that the box overlaps (touching counts); -1 for none.
    int findFirstOverlap(const Vector2& minimum, const Vector2& maximum) const;

private:
    // The recorded boxes are also filed in a grid of cells, so the search for
    // the first one a box meets looks only at its neighbours. Cells about the
    // size of a label: a box lies in few of them, so a search reads few lists
    // twice.
    static constexpr float cellWidth = 128.0f;
    static constexpr float cellHeight = 64.0f;
    static constexpr int columns = 7;
    static constexpr int rows = 30;
    static constexpr float gridTop = -480.0f;
    static int columnOf(float x);
    static int rowOf(float y);

    // A recorded box as a cell lists it: its bounds beside its number, so a
    // search reads each cell's list straight through.
    struct CellBox {
        Vector2 minimum;
        Vector2 maximum;
        int index;
    };

    Array<Vector2> placedMin_;
    Array<Vector2> placedMax_;
    Array<Array<CellBox>> cells_;
};
