/*
 * Works out where popups and their comparison boxes go, within the screen's edges if clamped and
 * clear of earlier boxes if asked. placePopup picks a spot by the anchor, findFreeSpot shifts it
 * up or down, and recordBox remembers the result. Boxes are stored in two arrays and in a grid of
 * cells, so an overlap search looks only at nearby ones. They pile up until clearPlaced, which has
 * to come before a new round. Returned positions are those of the text, while the search works on
 * the outer box with its margins.
 */
#include "ui/UIHelpPlacement.h"

#include <algorithm>
#include <climits>
#include <cmath>

HelpPlacement::HelpPlacement() : cells_(size_t(columns * rows))
{
}

int HelpPlacement::columnOf(float x)
{
    // Column 0 and the last take everything beyond the screen's sides.
    const float c = std::floor(x / cellWidth) + 1.0f;
    // Written as a negation so that a NaN ends in column 0 as well, before it can reach the cast
    // to int.
    if (!(c >= 0.0f))
        return 0;
    return c >= float(columns) ? columns - 1 : int(c);
}

// No column-style offset here: row 0 begins at gridTop and also takes everything above it.
int HelpPlacement::rowOf(float y)
{
    const float r = std::floor((y - gridTop) / cellHeight);
    if (!(r >= 0.0f))
        return 0;
    return r >= float(rows) ? rows - 1 : int(r);
}

// All three are cleared together, because the indices in the cells refer to the two arrays.
void HelpPlacement::clearPlaced()
{
    placedMin_.clear();
    placedMax_.clear();
    for (Array<CellBox>& cell : cells_)
        cell.clear();
}

// A box across two columns and three rows goes into six cells under one index. Indices rise within
// each cell, which lets findFirstOverlap stop early.
void HelpPlacement::recordBox(const Vector2& minimum, const Vector2& maximum)
{
    const int index = int(placedMin_.size());
    placedMin_.push_back(minimum);
    placedMax_.push_back(maximum);
    const int c0 = columnOf(minimum.x), c1 = columnOf(maximum.x);
    const int r0 = rowOf(minimum.y), r1 = rowOf(maximum.y);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            cells_[size_t(r * columns + c)].push_back(CellBox{minimum, maximum, index});
}

int HelpPlacement::findFirstOverlap(const Vector2& minimum, const Vector2& maximum) const
{
    // Every box that overlaps this one shares a cell with it; each cell lists
    // its boxes in the order they were recorded, so its first hit is its best.
    int best = INT_MAX;
    const int c0 = columnOf(minimum.x), c1 = columnOf(maximum.x);
    const int r0 = rowOf(minimum.y), r1 = rowOf(maximum.y);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            for (const CellBox& box : cells_[size_t(r * columns + c)]) {
                if (box.index >= best)
                    break;
                // Math::rectsOverlap written out: touching counts.
                if (!(minimum.x > box.maximum.x || box.minimum.x > maximum.x || minimum.y > box.maximum.y ||
                      box.minimum.y > maximum.y)) {
                    best = box.index;
                    break;
                }
            }
        }
    }
    return best == INT_MAX ? -1 : best;
}

// Moves the box only vertically. One 20 high at y 100 that hits a box from 90 to 115 tries 90 - 20
// - 1 = 69 and 115 + 1 = 116. These are 31 and 16 away, so 116 wins if it is free and fits above
// the bottom. The recursive calls keep to one direction and move at least 1 further each time, so
// they come to an end.
float HelpPlacement::findFreeSpot(const Vector2& boxSize, const Vector2& position, Search search) const
{
    const float start = position.y;
    const int hit = findFirstOverlap(position, position + boxSize);
    if (hit < 0)
        return start;
    const Vector2& hitMin = placedMin_[size_t(hit)];
    const Vector2& hitMax = placedMax_[size_t(hit)];
    float up = start;
    if (search != Search::Down) {
        up = hitMin.y - boxSize.y - 1.0f;
        // Already wholly above the screen: no use looking further.
        if (up + boxSize.y < 0.0f)
            return up;
        up = findFreeSpot(boxSize, Vector2(position.x, up), Search::Up);
        if (search == Search::Up)
            return up;
    }
    float down = hitMax.y + 1.0f;
    if (down < screenHeight)
        down = findFreeSpot(boxSize, Vector2(position.x, down), Search::Down);
    if (search == Search::Down)
        return down;
    // The nearer of the two, ties upward; never one that runs off the bottom.
    if (std::fabs(down - start) + 0.1f > std::fabs(up - start))
        return up;
    return down + boxSize.y >= screenHeight ? up : down;
}

HelpPlacement::Placed HelpPlacement::placePopup(const Vector2& anchorPosition, const Vector2& anchorSize,
                                                const Vector2& textSize, bool avoid, bool clamp)
{
    const float w = textSize.x + 2.0f * borderMargin.x;
    const float h = textSize.y + 2.0f * borderMargin.y;
    Placed out;
    out.size = textSize;
    // A size of zero stands for no anchor. basePosition is then the position of the text itself,
    // and the search for a free spot is skipped.
    if (anchorSize.x == 0.0f && anchorSize.y == 0.0f) {
        out.position = basePosition;
        if (clamp && basePosition.x + w > screenWidth - edgeMargin)
            out.position.x = screenWidth - edgeMargin - w;
        return out;
    }
    float y = anchorPosition.y - (h + anchorGap.y);
    bool beside = false;
    if (y < 0.0f && clamp) {
        // Below the anchor when there is no room above. An anchor at y 10, 20 high, with a box 20
        // high and a gap of 5 gives 10 - 25 = -15, so the box goes to 10 + 20 + 5 = 35.
        y = anchorPosition.y + anchorSize.y + anchorGap.y;
        if (y + h >= screenHeight) {
            // Neither above nor below fits: the box is centred vertically and tried left of the
            // anchor, then right, and without room on either side it is centred on the anchor.
            y = screenHeight / 2.0f - h / 2.0f;
            beside = true;
        }
    }
    float x = 0.0f;
    bool centred = true;
    if (beside) {
        x = anchorPosition.x - (w + anchorGap.x);
        if (x >= 0.0f) {
            centred = false;
        } else {
            x = anchorPosition.x + anchorSize.x + anchorGap.x;
            centred = !(x + w < screenWidth);
        }
    }
    if (centred) {
        x = anchorPosition.x + anchorSize.x / 2.0f - w / 2.0f;
        if (clamp) {
            // Right edge first, left edge last, so a box too wide for the screen starts at the
            // left margin and shows the beginning of its text.
            if (x + w > screenWidth - edgeMargin)
                x = screenWidth - edgeMargin - w;
            if (x < edgeMargin)
                x = edgeMargin;
        }
    }
    if (avoid) {
        const Vector2 box(w, h);
        y = findFreeSpot(box, Vector2(x, y), Search::Both);
        recordBox(Vector2(x, y), Vector2(x + w, y + h));
    }
    out.position = Vector2(x + borderMargin.x, y + borderMargin.y);
    return out;
}

HelpPlacement::Placed HelpPlacement::placeComparison(const Vector2& popupPosition, const Vector2& popupSize,
                                                     const Vector2& textSize) const
{
    const float w = textSize.x + 2.0f * borderMargin.x;
    const float h = textSize.y + 2.0f * borderMargin.y;
    // The popup's outer right edge, so the two frames touch: text at 100, 80 wide, with a margin
    // of 4 gives 184, and the comparison text starts at 188.
    float x = popupPosition.x + popupSize.x + borderMargin.x;
    if (w + x > screenWidth - edgeMargin)
        x = popupPosition.x - borderMargin.x - w;
    if (x < edgeMargin)
        x = edgeMargin;
    float y = popupPosition.y + 32.0f;
    if (y + h > screenHeight)
        y = screenHeight / 2.0f - h / 2.0f;
    return Placed{Vector2(x + borderMargin.x, y + borderMargin.y), textSize};
}
