/*
 * Collects a text label for each object on screen that shows one, fixes where it sits, and matches
 * a point to a label. gather() fills the list, place() gives each entry its position through a
 * HelpPlacement, and findAt() tests those positions, so the calls must run in that order. place()
 * also remembers its inputs and results, and copies the old positions back while nothing it
 * depends on has changed.
 */
#include "ui/UIItemLabels.h"

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"

ItemLabel& ItemLabels::add()
{
    // The array grows only when every slot is in use: with five slots and count_ at 3, slot 3 is
    // handed out again, still holding its old anchor, size and position for the caller to
    // overwrite.
    if (count_ >= int(labels_.size()))
        labels_.emplace_back();
    ItemLabel& label = labels_[size_t(count_++)];
    label.entity = nullptr;
    label.text.clear();
    return label;
}

void ItemLabels::gather(MeasureText measure, void* context)
{
    clear();
    const GameClient* game = GameClient::instance();
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    if (!game || !client)
        return;
    for (int slot = 0; slot < GameClient::maxEntities; ++slot) {
        EntityClient* entity = game->getEntity(slot);
        if (!entity || !entity->shouldDrawOverlay(true, false))
            continue;
        // An object off every level has no place on screen. The hit test
        // skips it too, so both passes place the same labels.
        if (entity->position.level == -1)
            continue;
        const Vector2 at = client->worldToScreen(entity->position, true, false);
        // The range is half open: a point at x 639.5 is kept, one at 640 is dropped.
        if (at.x < 0.0f || at.x >= HelpPlacement::screenWidth || at.y < 0.0f || at.y >= HelpPlacement::screenHeight)
            continue;
        String text = entity->getHoverText(true, true, true, false);
        if (text.empty())
            continue;
        ItemLabel& label = add();
        label.entity = entity;
        label.text = std::move(text);
        label.anchor = at;
        label.textSize = measure ? measure(label.text, context) : Vector2();
    }
}

void ItemLabels::place(HelpPlacement& placement)
{
    if (isPlacedAlready(placement)) {
        // gather() does not write positions, so they must be copied even when nothing moved.
        for (int i = 0; i < count_; ++i)
            labels_[size_t(i)].position = lastLabels_[size_t(i)].position;
        return;
    }
    placement.clearPlaced();
    const Vector2 anchor(anchorSize, anchorSize);
    for (int i = 0; i < count_; ++i) {
        ItemLabel& label = labels_[size_t(i)];
        // Each box is recorded as it is placed, so list order decides which label keeps its spot
        // and which one moves.
        label.position = placement.placePopup(label.anchor, anchor, label.textSize, true, false).position;
    }
    rememberPlacement(placement);
}

bool ItemLabels::isPlacedAlready(const HelpPlacement& placement) const
{
    // A placement depends only on these inputs; the recorded boxes must still
    // be this pass's, as the hit test and the next placement read them.
    if (!lastValid_ || int(lastLabels_.size()) != count_ || !(placement.borderMargin == lastBorderMargin_) ||
        !(placement.anchorGap == lastAnchorGap_) || placement.getPlacedMin() != lastMin_ ||
        placement.getPlacedMax() != lastMax_)
        return false;
    for (int i = 0; i < count_; ++i) {
        const ItemLabel& label = labels_[size_t(i)];
        const PlacedLabel& last = lastLabels_[size_t(i)];
        if (!(label.anchor == last.anchor) || !(label.textSize == last.textSize))
            return false;
    }
    return true;
}

void ItemLabels::rememberPlacement(const HelpPlacement& placement)
{
    lastLabels_.resize(size_t(count_));
    for (int i = 0; i < count_; ++i) {
        const ItemLabel& label = labels_[size_t(i)];
        lastLabels_[size_t(i)] = PlacedLabel{label.anchor, label.textSize, label.position};
    }
    lastMin_ = placement.getPlacedMin();
    lastMax_ = placement.getPlacedMax();
    lastBorderMargin_ = placement.borderMargin;
    lastAnchorGap_ = placement.anchorGap;
    lastValid_ = true;
}

int ItemLabels::findAt(const HelpPlacement& placement, float x, float y) const
{
    const Vector2& m = placement.borderMargin;
    // The first match wins. With margins of 5, a text at (100, 50) sized 60 by 12 answers from x
    // 95 to 165 and y 45 to 67.
    for (int i = 0; i < count_; ++i) {
        const ItemLabel& label = labels_[size_t(i)];
        const float left = label.position.x - m.x;
        const float top = label.position.y - m.y;
        const float right = label.position.x + label.textSize.x + m.x;
        const float bottom = label.position.y + label.textSize.y + m.y;
        if (x >= left && x <= right && y >= top && y <= bottom)
            return i;
    }
    return -1;
}
