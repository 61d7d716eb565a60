#include "ui/UIStatBar.h"

#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/LocSystem.h"
#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "ui/UISystem.h"

namespace {

// The stat's number in its kind's name table; -1 for a kind outside the tables.
int statIndexInKind(StatType kind, const String& name)
{
    switch (kind) {
    case StatType::Normal:
    case StatType::GlobalNormal:
        return int(characterStatFromName(name));
    case StatType::Fun:
    case StatType::GlobalFun:
        return int(characterFunStatFromName(name));
    case StatType::Covenant:
    case StatType::PlayerCovenant:
        return int(covenantStatFromName(name));
    case StatType::CovenantFun:
        return int(covenantFunStatFromName(name));
    case StatType::GlobalOther:
    case StatType::Other:
        return int(statOtherIndexFromName(name));
    }
    return -1;
}

// The stats of the kind Other that any replica carries.
int replicaStat(const EntityClient* entity, int index, bool withPower)
{
    if (!entity)
        return 0;
    switch (StatOtherIndex(index)) {
    case StatOtherIndex::Health:
        return entity->health;
    case StatOtherIndex::MaxHealth:
        return entity->maxHealth;
    case StatOtherIndex::Power:
        return withPower ? entity->getMana() : 0;
    case StatOtherIndex::MaxPower:
        return withPower ? entity->getMaxMana() : 0;
    case StatOtherIndex::TimedEvent:
        return int(entity->getTimerElapsed() * 100.0f);
    case StatOtherIndex::MaxTimedEvent:
        return int(entity->getTimerDuration() * 100.0f);
    default:
        return 0;
    }
}

}

// ---- the statistic ----

bool UIStatValue::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("stat") == 0) {
        const String kind = readValue(parser);
        const String stat = readValue(parser);
        const String maxStat = readValue(parser);
        setStat(kind, stat, maxStat);
        return false;
    }
    // LATER(stat value widgets): "showName", "divider", "conversionType",
    // "showStringValue", "showStat" and the three colour keys with the value text.
    return UIWidget::parseParm(key, parser);
}

void UIStatValue::setStat(const String& kindName, const String& statName, const String& maxStatName)
{
    statKind_ = statTypeFromName(kindName);
    statName_ = statName;
    const int kind = int(statKind_);
    if (kind < 0 || kind >= statTypeCount)
        return;
    statIndex_ = statIndexInKind(statKind_, statName);
    maxStatIndex_ = maxStatName.empty() ? -1 : statIndexInKind(statKind_, maxStatName);
}

int UIStatValue::getValue(int offset) const
{
    return readStat(statIndex_ + offset);
}

int UIStatValue::getMaxValue() const
{
    return readStat(maxStatIndex_);
}

int UIStatValue::readStat(int index) const
{
    if (index < 0)
        return 0;
    switch (entityType_) {
    case UIEntity::PlayerClient: {
        PlayerClient* player = localPlayer();
        if (!player)
            return 0;
        switch (statKind_) {
        case StatType::Normal:
            return player->stats.getStat(index);
        case StatType::Fun:
            return player->funStats.getStat(index);
        case StatType::Other:
            // Power comes from the replica through the other entity types only.
            if (index == int(StatOtherIndex::EquipmentWorth))
                return player->getEquipmentWorth();
            if (index == int(StatOtherIndex::InventoryWorth))
                return player->getInventoryWorth();
            if (index == int(StatOtherIndex::Dps)) {
                const EntityClient* replica = player->getServerEntity();
                return replica ? int(replica->getDps() * 100.0f) : 0;
            }
            return replicaStat(player->getServerEntity(), index, false);
        default:
            // LATER(covenant replicas): the covenant statistics of the player and of a covenant slot.
            // LATER(global statistics): the statistic leaders' numbers.
            return 0;
        }
    }
    case UIEntity::Client: {
        // The slot of the server's player list, which keeps its holes.
        ClientFrontEnd* client = ClientFrontEnd::instance();
        if (statKind_ != StatType::Other || !client)
            return 0;
        if (index == int(StatOtherIndex::Health))
            return client->getServerPlayerHealth(entityIndex_);
        if (index == int(StatOtherIndex::MaxHealth))
            return client->getServerPlayerMaxHealth(entityIndex_);
        return 0;
    }
    default:
        // LATER(covenant replicas): a named covenant's health and strength.
        // LATER(recruits): the selected recruit's statistics.
        if (statKind_ != StatType::Other)
            return 0;
        return replicaStat(getEntity(), index, true);
    }
}

// ---- the bar ----

bool UIStatBar::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("vertical") == 0)
        vertical_ = readFlag(parser);
    else if (key.compareNoCase("reversed") == 0)
        reversed_ = readFlag(parser);
    else
        return UIStatValue::parseParm(key, parser);
    return false;
}

bool UIStatBar::getFill(float& x1, float& y1, float& x2, float& y2) const
{
    const int maximum = getMaxValue();
    const int current = getValue(0);
    // A value above the maximum overfills the bar; one at or below 0 (a dead
    // player's health) leaves it empty rather than drawing backwards.
    if (maximum <= 0 || current <= 0)
        return false;
    const float ratio = float(current) / float(maximum);
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    const float width = vertical_ ? s.x : s.x * ratio;
    const float height = vertical_ ? s.y * ratio : s.y;
    if (reversed_) {
        // Grows from the right or bottom end; the image shows turned by half a turn.
        x1 = p.x + s.x, y1 = p.y + s.y;
        x2 = x1 - width, y2 = y1 - height;
    } else {
        x1 = p.x, y1 = p.y;
        x2 = p.x + width, y2 = p.y + height;
    }
    return true;
}

void UIStatBar::draw()
{
    if (!isVisible(false))
        return;
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    if (!getFill(x1, y1, x2, y2))
        return;
    Color color = color_;
    if (isBlinkedOff()) {
        if (blinkIntensity_ <= 0.0f)
            return;
        color = color * blinkIntensity_;
    }
    const UITexture& image = isGlowing() && glowTexture_.isSet() ? glowTexture_ : texture_;
    ScreenDrawing* drawing = screen();
    if (drawing && image.isSet())
        drawing->drawImage(image.getShader(), x1, y1, x2, y2, color, 1.0f, false, true, false, false);
}

bool UIStatBar::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    text.clear();
    UIWidget::getHighlightInfo(x, y, text, secondText);
    // LATER(stat value widgets): the converted text when a conversion is set.
    // The numbers on a line of their own under the bar's name.
    if (!text.empty() && text.back() != '\n')
        text += "\n";
    String numbers;
    numbers.assignFormat("%s / %s", LocSystem::formatNumber(getValue(0)).c_str(),
                         LocSystem::formatNumber(getMaxValue()).c_str());
    text += numbers;
    return true;
}
