/*
 * Shows an entity's status effects as a row of icons and tells which effect lies under the mouse.
 * Both drawing and the tooltip question begin with collectEffects, which refills the fixed array
 * of records from the entity, so they work on the same slots. A record takes its effect's database
 * entry, and load turns that entry into the icon handle that draw reads. Slot i sits at the
 * widget's screen position plus i times iconOffset_, in drawing and hit testing alike.
 */
#include "ui/UIStatusEffectIcons.h"

#include <cmath>

#include "client/EntityClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/TextParser.h"
#include "render/Shader.h"
#include "render/ShaderSystem.h"
#include "skills/StatusEffectDefinition.h"
#include "skills/StatusEffectDescription.h"
#include "ui/UISystem.h"

// ---- one shown effect ----

StatusEffectData::StatusEffectData(const StatusEffectData& other) : SimpleData(), effect_(other.effect_)
{
    // The copy holds its own reference to the same icon.
    if (other.getEntry())
        setEntry(other.getEntry());
}

StatusEffectData& StatusEffectData::operator=(const StatusEffectData& other)
{
    if (this != &other) {
        effect_ = other.effect_;
        // The icon handle is not copied here: the icon belongs to the entry, and load looks it up
        // from there.
        setEntry(other.getEntry());
    }
    return *this;
}

StatusEffectData::~StatusEffectData()
{
    icon_.release();
}

void StatusEffectData::load(DatabaseEntry* entry)
{
    // The old icon goes first, so a null entry leaves the record without one.
    icon_.release();
    if (entry)
        ShaderSystem::lookUpShader(entry->getString("TextureName"), icon_, int(ShaderKind::Interface));
}

void StatusEffectData::setEffect(StatusEffectBase* effect)
{
    if (!effect) {
        clear();
        return;
    }
    effect_ = effect;
    setEntry(effect->getEntry());
}

void StatusEffectData::clear()
{
    effect_ = nullptr;
    clearEntry();
    icon_.release();
}

// ---- the row of icons ----

bool UIStatusEffectIcons::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("iconOffset"))
        iconOffset_ = readVector(parser);
    else if (is("iconSize"))
        iconSize_ = readVector(parser);
    else if (is("enhancementsOnly"))
        enhancementsOnly_ = readFlag(parser);
    else
        return UIWidget::parseParm(key, parser);
    // The three keys read here answer false; for any other key the base class decides the answer.
    return false;
}

void UIStatusEffectIcons::addedToMenu()
{
    // Square icons as tall as the widget, in a row with 2 units between them.
    const float h = size_.y;
    // A height of 16 gives an offset of 18 and 16 by 16 icons, the same as the defaults.
    iconOffset_ = Vector2(h + 2.0f, 0.0f);
    iconSize_ = Vector2(h, h);
}

void UIStatusEffectIcons::collectEffects()
{
    const EntityClient* entity = getEntity();
    if (!entity) {
        // Without an entity no record may keep a pointer to an effect of the previous one.
        for (StatusEffectData& record : records_)
            record.clear();
        effectCount_ = 0;
        return;
    }
    shown_.clear();
    entity->getShownStatusEffects(shown_);
    const int listed = int(shown_.size());
    if (enhancementsOnly_) {
        effectCount_ = 0;
        // Matches are packed from slot 0: enhancements at list positions 1 and 3 land in slots 0
        // and 1, and effectCount_ becomes 2.
        for (int i = 0; i < listed && i < maxIcons; ++i)
            if (shown_[size_t(i)]->getEntryType() == DatabaseEntryType::MonsterEnhancement)
                records_[effectCount_++].setEffect(shown_[size_t(i)]);
        return;
    }
    // With 12 effects listed, 10 are kept; with 3, slots 0 to 2 are set and slots 3 to 9 cleared.
    effectCount_ = listed < maxIcons ? listed : maxIcons;
    for (int i = 0; i < maxIcons; ++i) {
        if (i < effectCount_)
            records_[i].setEffect(shown_[size_t(i)]);
        else
            records_[i].clear();
    }
}

bool UIStatusEffectIcons::isIconShown(const StatusEffectBase& effect, bool blinkOn)
{
    if (effect.Forever || effect.TotalTime < blinkMinimumTotal)
        return true;
    // An effect of 60 seconds in total shows steadily at 5.1 seconds left and follows the blink
    // phase from 5.0 down.
    return effect.getTimeLeft() > blinkSecondsLeft || blinkOn;
}

void UIStatusEffectIcons::draw()
{
    if (!isVisible(false))
        return;
    collectEffects();
    ScreenDrawing* drawing = screen();
    const UISystem* system = UISystem::instance();
    const bool blinkOn = system && system->isBlinkOn(0.5f);
    const Vector2 p = getScreenPosition(false);
    for (int i = 0; i < effectCount_; ++i) {
        const StatusEffectData& record = records_[i];
        // A skipped icon leaves its place empty, because positions come from i; the others do not
        // shift while one blinks.
        if (!record.getEffect() || !isIconShown(*record.getEffect(), blinkOn))
            continue;
        const auto* icon = dynamic_cast<const Shader*>(record.getIcon().getResource());
        if (!drawing || !icon)
            continue;
        const float x = p.x + float(i) * iconOffset_.x;
        const float y = p.y + float(i) * iconOffset_.y;
        drawing->drawImage(icon, x, y, x + iconSize_.x, y + iconSize_.y, color_, 1.0f, false, true, false, false);
    }
}

int UIStatusEffectIcons::findIconAt(int x, int y) const
{
    const Vector2 p = getScreenPosition(false);
    for (int i = 0; i < effectCount_; ++i) {
        // With p.x at 100 and the default sizes, slot 0 spans 100 to 116 and slot 1 spans 118 to
        // 134, so 117 hits neither. Where icons overlap, the lower index wins.
        const int left = int(p.x + float(i) * iconOffset_.x);
        const int top = int(p.y + float(i) * iconOffset_.y);
        const int right = int(p.x + float(i) * iconOffset_.x + iconSize_.x);
        const int bottom = int(p.y + float(i) * iconOffset_.y + iconSize_.y);
        if (x >= left && x <= right && y >= top && y <= bottom)
            return i;
    }
    return -1;
}

bool UIStatusEffectIcons::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    (void)secondText;
    // Collected again because the entity's effects may have changed since the last draw.
    collectEffects();
    const int i = findIconAt(x, y);
    StatusEffectBase* effect = i < 0 ? nullptr : records_[i].getEffect();
    if (!effect)
        return false;
    const EntityClient* entity = getEntity();
    text = effect->getName() + "\n" + getStatusEffectDescription(*effect, entity ? entity->characterClass : nullptr);
    const PlayerClient* player = localPlayer();
    const GameRules* rules = GameRules::instance();
    // The number comes from the local player's stats, whichever entity the row belongs to.
    if (effect->getBool("ShowHunger") && player && rules)
        text += LocSystem::buildKey("HungerPrint", "%d",
                                    player->stats.getStat(int(CharacterStat::Hunger)) - rules->MaxHunger);
    return true;
}
