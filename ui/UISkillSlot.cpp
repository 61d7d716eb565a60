/*
 * Implements the slot that shows one skill of the local player, on the skill tree or as content of
 * a use slot, together with its raise and lower buttons and the slot for a selected recruit's
 * skill. A slot stores a tree and an index; update looks the definition up again each frame, and
 * drawing, visibility and clicks rely on that cached pointer. Clicks use the skill, pick the slot
 * up or queue a command. The two point buttons hold no skill themselves but read the slot that is
 * their parent.
 */
#include "ui/UISkillSlot.h"

#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/SkillClient.h"
#include "client/UserProfile.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillDescription.h"
#include "ui/UIMenu.h"
#include "ui/UISlotShared.h"
#include "ui/UISystem.h"
#include "ui/UIUseSlot.h"

namespace {

using slot_shared::namedColor;
using slot_shared::namedTexture;
using slot_shared::player;
using slot_shared::playGameSound;
using slot_shared::queue;

constexpr int soundSkillIncrease = 11;

// The cost in skill points of the level after level.
int nextLevelCost(const SkillDefinition& skill, int level)
{
    // A skill tied to a statistic costs no points. The 0 also keeps draw from showing a price and
    // lets the raise button pass its test with no points left.
    if (skill.StatReq != CharacterStat::None)
        return 0;
    // Computed in 64 bits so that large costs cannot overflow, then held between 0 and the largest
    // int. A BaseCost of 5 and a CostIncreasePerLevel of 3 make the step from level 2 cost 11.
    const int64_t cost = int64_t(skill.BaseCost) + int64_t(level) * int64_t(skill.CostIncreasePerLevel);
    return cost < 0 ? 0 : cost > INT32_MAX ? INT32_MAX : int(cost);
}

// Gives null when there is no parent or the parent is another kind of widget, so a point button
// placed elsewhere simply does not apply.
const UISkillSlot* parentSlot(const UIWidget* parent)
{
    return dynamic_cast<const UISkillSlot*>(parent);
}

}  // namespace

UISkillSlot::UISkillSlot()
{
    showHotKey_ = true;
    fontType_ = FontType::SmallDefault;
    outline.set("Textures/outline2.tga", false);
}

bool UISkillSlot::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("skillIndex") == 0) {
        // One key carries two numbers, tree first and then the index within it; the order matters.
        skillTree = readIntValue(parser);
        skillIndex = readIntValue(parser);
    } else if (key.compareNoCase("canPickup") == 0) {
        canPickup = readFlag(parser);
    } else if (key.compareNoCase("minPointsToShow") == 0) {
        minPointsToShow = readIntValue(parser);
    } else if (key.compareNoCase("maxPointsToShow") == 0) {
        maxPointsToShow = readIntValue(parser);
    } else if (key.compareNoCase("iconOnly") == 0) {
        iconOnly = readFlag(parser);
    } else if (key.compareNoCase("hideNumbers") == 0) {
        hideNumbers = readFlag(parser);
    } else if (key.compareNoCase("manaHint") == 0) {
        manaHint = readFlag(parser);
    } else if (key.compareNoCase("outlineShader") == 0) {
        outline.set(readValue(parser), false);
    } else if (key.compareNoCase("fullDisplay") == 0) {
        fullDisplay = readFlag(parser);
    } else {
        return UISlotBase::parseParm(key, parser);
    }
    return false;
}

void UISkillSlot::getSlotInfo(int& kind, int& first, int& second) const
{
    kind = int(SlotContent::Skill);
    first = skillTree;
    second = skillIndex;
}

void UISkillSlot::setSlot(int first, int second)
{
    skillTree = first;
    skillIndex = second;
    const PlayerClient* p = player();
    // Looked up at once rather than left to update, because hasSkill and addedToHotbar depend on
    // the pointer and may be asked before the next frame.
    skill = p ? p->getSkill(skillTree, skillIndex) : nullptr;
}

int UISkillSlot::getLevel() const
{
    const PlayerClient* p = player();
    return p ? p->getSkillLevel(skillTree, skillIndex) : 0;
}

bool UISkillSlot::hasSkill() const
{
    const PlayerClient* p = player();
    // A skill may exist in the tree and still be at level 0; that counts as not having it. The
    // value -1 in either number marks a slot without a skill.
    return p && skillTree != -1 && skillIndex != -1 && skill && getLevel() > 0;
}

void UISkillSlot::playerClassChanged(int classIndex)
{
    (void)classIndex;
    // The pointer belongs to the old class's tree. Clearing it hides the slot until update finds
    // the new class's skill at the same tree and index.
    skill = nullptr;
}

bool UISkillSlot::isVisible(bool checkMenu) const
{
    return skill && UISlotBase::isVisible(checkMenu);
}

bool UISkillSlot::getTreePlace(Vector2& place) const
{
    return skill && getTreePlaceOf(skillTree, skillIndex, place);
}

bool UISkillSlot::getTreePlaceOf(int tree, int slot, Vector2& place) const
{
    // Laid out from the class's trees as they are now, so that the creation
    // screen's player, which the game's frame does not reach, is placed too.
    const PlayerClient* p = player();
    // An empty place has no position, and the range test must come first because slot later
    // indexes the places array.
    if (!p || !menu_ || slot < 0 || slot >= PlayerClient::skillSlots || !p->getSkill(tree, slot))
        return false;
    const SkillDefinition* skills[PlayerClient::skillSlots] = {};
    for (int i = 0; i < PlayerClient::skillSlots; ++i)
        skills[i] = p->getSkill(tree, i);
    SkillPlace places[PlayerClient::skillSlots];
    layoutSkillTree(skills, PlayerClient::skillSlots, places);
    const Vector2 menuSize = menu_->getSize();
    const Vector2 s = getSize();
    // The layout gives fractions of the menu's size for the slot's centre. In a menu 800 wide, a
    // fraction of 0.25 and a slot 40 wide give a left edge of 180. This widget's own size is used
    // for any slot asked about, so linked slots are taken to be equally large.
    place = Vector2(menuSize.x * places[slot].positionInGroup - s.x * 0.5f,
                    menuSize.y * places[slot].groupPosition - s.y * 0.5f);
    return true;
}

void UISkillSlot::update(float seconds)
{
    (void)seconds;
    PlayerClient* p = player();
    if (!p)
        return;
    // Must come first: the place, texture, tint and hint below all follow from the definition
    // found here.
    skill = p->getSkill(skillTree, skillIndex);
    Vector2 place;
    // A skill with HardCodedLocation keeps the position it already has instead of the computed
    // one.
    if (isFullDisplay() && skill && !skill->HardCodedLocation && getTreePlace(place))
        position_ = place;
    if (!skill) {
        // Set once: an empty place of the tree asks again every frame.
        static const String black("Textures/black.tga");
        if (texture_.getName() != black)
            setTexture(black);
        return;
    }
    if (texture_.getName() != skill->TextureName)
        setTexture(skill->TextureName);
    const int level = getLevel();
    const int power = p->stats.getStat(int(CharacterStat::Power));
    // In full display only a lack of power tints the icon, and only with manaHint set. Elsewhere
    // the icon is tinted when the skill is not learned or when checkSkillUse gives any non-zero
    // answer for the current target.
    bool tinted = false;
    if (isFullDisplay())
        tinted = manaHint && power < skill->getPower(level);
    else
        tinted = !hasSkill() || p->checkSkillUse(*skill, level, p->getTargetEntity(true)) != 0;
    color_ = namedColor(tinted ? ColorType(148) : ColorType::White);
    if (skill->ShowSkillHint && hasSkill()) {
        const SkillClient* replica = p->getSkillReplica(skillTree, skillIndex);
        // The hint needs the right state, enough power and a finished reuse time all at once.
        // Without a replica there is no reuse time to wait for, so the skill counts as ready.
        updateUseHint(skill->meetsStateRequirements(p->stateFlags) && power >= skill->getPower(level) &&
                      (!replica || replica->getReuseRemaining() <= 0.0f));
    }
    // A basic attack on the bar follows the weapon's left-click skill.
    if (!isFullDisplay() && skill->BasicAttack) {
        int tree = 0, slot = 0;
        p->getLeftClickSkill(tree, slot);
        if (tree != skillTree || slot != skillIndex) {
            // This replaces the slot's own tree and index, so it stays last in update; the icon is
            // changed on the next pass. The owner is told after the change so that storeInfo runs
            // with the new pair in place.
            setSlot(tree, slot);
            if (auto* owner = dynamic_cast<UIUseSlot*>(parentWidget_))
                owner->storeInfo();
        }
    }
}

void UISkillSlot::draw()
{
    const PlayerClient* p = player();
    if (!isVisible(false) || !p || !skill)
        return;
    const int level = getLevel();
    // A limit of -1 is switched off. With both limits at 1 the slot is drawn only at level 1,
    // which lets several slots share a place and take turns by level.
    if ((minPointsToShow != -1 && level < minPointsToShow) || (maxPointsToShow != -1 && level > maxPointsToShow))
        return;
    UISlotBase::draw();
    if (iconOnly)
        return;
    ScreenDrawing* drawing = screen();
    if (!drawing)
        return;
    const Vector2 pos = getScreenPosition(false);
    const Vector2 s = getSize();
    const float x2 = pos.x + s.x, y2 = pos.y + s.y;
    const SkillClient* replica = p->getSkillReplica(skillTree, skillIndex);
    const float reuse = replica ? replica->getReuseFraction() : 0.0f;
    // Drawn over the icon but under the outline and the number, so those stay readable while the
    // skill recovers.
    if (reuse > 0.0f)
        drawing->drawCooldownOverlay(namedTexture(1), pos.x, pos.y, x2, y2, namedColor(ColorType::Black), 0.75f, reuse);
    if (hasSkill()) {
        if (const Shader* shader = outline.getShader())
            drawing->drawImage(shader, pos.x, pos.y, x2, y2, namedColor(ColorType(61)), 1.0f, false, true, false,
                               false);
        if (isFullDisplay() && !skill->BasicSkill && !hideNumbers) {
            const String text = formatString("%d", level);
            // The text is measured first so that its right end stays at the slot's lower right
            // corner for one digit or several.
            const Vector2 t = drawing->getTextSize(FontType(3), text);
            const Color& white = namedColor(ColorType::White);
            drawing->drawText(FontType(3), text, x2 - t.x - 1.0f, y2 - t.y + 1.0f, white, true, 1.0f);
            drawing->drawText(FontType(3), text, x2 - t.x - 1.0f, y2 - t.y + 1.0f, white, false, 1.0f);
        }
    }
    if (isFullDisplay() && !hideNumbers) {
        const int maximum = skill->getMaxLevel();
        // A maximum of 0 means no limit. At the maximum the cost becomes 0, which suppresses the
        // price below.
        const int cost = maximum == 0 || level < maximum ? nextLevelCost(*skill, level) : 0;
        if (cost > 0 && !skill->BasicSkill) {
            textAlignment_ = TextOrientation::BottomLeft;
            // Red tells the player that the points left do not cover the next level; having
            // exactly the cost is enough for green.
            const bool short_ = p->stats.getStat(int(CharacterStat::SkillPointsLeft)) < cost;
            drawText(Vector2(x2 + 8.0f, pos.y + s.y * 0.35f), formatString("%d", cost),
                     namedColor(short_ ? ColorType::Red : ColorType::Green), true);
        }
    }
    // Only a skill with LinkedEnd draws the connection, and it needs the replica because that is
    // what knows the linked skill.
    if (isFullDisplay() && !hideNumbers && skill->LinkedEnd && replica && replica->getLinkedSkill())
        drawLink(*drawing, replica->getLinkedSkill());
}

bool UISkillSlot::getLinkLine(const SkillClient* linked, Vector2& start, Vector2& end) const
{
    const PlayerClient* p = player();
    Vector2 own, other;
    // Both ends must have a place in the tree; if either is missing no line is drawn, and start
    // and end are left untouched.
    if (!p || !linked || !menu_ || !getTreePlace(own) ||
        !getTreePlaceOf(linked->getTreeIndex(), linked->getSlotIndex(), other))
        return false;
    // The one further left starts the line; on the same column the linked skill does.
    const bool ownStarts = own.x < other.x;
    const Vector2 menuPlace = menu_->getPosition();
    // Places are relative to the menu, so its position is added. With the menu at (10, 10), slots
    // 40 by 40 and places (100, 100) and (200, 180), the line runs from (107, 107) to (253, 233):
    // from outside the left slot's upper left corner to outside the right slot's lower right one.
    start = (ownStarts ? own : other) + menuPlace - Vector2(3.0f, 3.0f);
    end = (ownStarts ? other : own) + menuPlace + getSize() + Vector2(3.0f, 3.0f);
    return true;
}

void UISkillSlot::drawLink(ScreenDrawing& drawing, const SkillClient* linked) const
{
    Vector2 start, end;
    if (!getLinkLine(linked, start, end))
        return;
    // Across first, then down: an elbow of two segments.
    const Color& white = namedColor(ColorType::White);
    // The corner takes the end's x and the start's y, so a line from (107, 107) to (253, 233)
    // turns at (253, 107).
    const Vector2 corner(end.x, start.y);
    drawing.drawLine2D(start, corner, 1.0f, white, -1);
    drawing.drawLine2D(corner, end, 1.0f, white, -1);
}

void UISkillSlot::clicked(int button, bool down, int x, int y)
{
    (void)x, (void)y;
    if (!down)
        return;
    if (button == 1) {
        useContent(false);
        return;
    }
    if (button != 0)
        return;
    UISystem* ui = UISystem::instance();
    // Tested before the pickup rules, so in this mode a skill that is still at level 0 can be
    // clicked too. The level is not changed here; the command only asks for it.
    if (ui && ui->getMode() == UIMode::IncreaseSkill) {
        queue(formatString("increaseSkill %d %d ", skillTree, skillIndex));
        return;
    }
    // While a skill slot is held, a press on any skill slot just puts it down; picking up another
    // takes a second press.
    if (ui && dynamic_cast<UISkillSlot*>(ui->getHeldWidget())) {
        ui->clearHeldWidget(nullptr);
        return;
    }
    // Only a learned skill can be carried, and only from a slot whose menu allows it.
    if (ui && hasSkill() && canPickup)
        ui->setHeldWidget(this);
}

bool UISkillSlot::useContent(bool repeat)
{
    // False does not always mean that nothing was sent: it is returned for an unset slot, a
    // missing player or too little power, but also after a successful request for a skill with
    // AlwaysWorks or Self.
    PlayerClient* p = player();
    if (skillTree == -1 || skillIndex == -1 || !p)
        return false;
    // A held key asks again only once the last use is answered and the skill
    // is ready: asking every frame would only bring back the server's refusal.
    if (repeat)
        if (const SkillClient* replica = p->getSkillReplica(skillTree, skillIndex);
            replica && (replica->isUsePending() || replica->getReuseRemaining() > 0.0f))
            return true;
    EntityClient* target = nullptr;
    if (const ClientFrontEnd* client = ClientFrontEnd::instance()) {
        int mx = 0, my = 0;
        if (UISystem* ui = UISystem::instance())
            ui->getMousePosition(mx, my);
        // The entity under the mouse is preferred, and the player's current target is used only
        // when nothing is picked there.
        target = client->pickEntity(mx, my, p->getPickIgnoreEntity(), false);
    }
    if (!target)
        target = p->getTargetEntity(false);
    // Checked before anything is sent, so that lack of power gives an immediate message naming the
    // class's own kind of power.
    if (!p->hasPowerForSkill(skillTree, skillIndex)) {
        GameClient* game = GameClient::instance();
        const CharacterClass* playerClass = p->characterClass;
        if (game && playerClass)
            game->addMessage(4, LocSystem::buildKey("NotEnoughPower", "%s", playerClass->PowerName.c_str()), false,
                             false);
        return false;
    }
    if (target)
        p->useSkillOn(skillTree, skillIndex, target, true, false);
    else
        p->requestUseSkill(skillTree, skillIndex, nullptr);
    return !(skill && (skill->AlwaysWorks || skill->Self));
}

void UISkillSlot::addedToHotbar()
{
    // The slot may be added all the same; the message only warns that the skill is not learned
    // yet.
    if (hasSkill() || !skill)
        return;
    if (GameClient* game = GameClient::instance())
        game->showCenterMessage(LocSystem::buildKey("DontHaveXSkill", "%s", skill->BaseName.c_str()), false);
}

bool UISkillSlot::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    const PlayerClient* p = player();
    if (!skill || iconOnly || !p)
        return false;
    text.clear();
    const SkillClient* replica = p->getSkillReplica(skillTree, skillIndex);
    // The replica's description takes the player's statistics and class into account. Without a
    // replica only the plain name can be shown.
    if (replica)
        replica->getDescription(p->stats, p->characterClass, text);
    else
        text = skill->Name;
    text += "\n";
    text += getHotKeyText("$$use$$");
    // The reasons against using the skill are left out in full display, where the slot serves for
    // learning rather than for use.
    if (!isFullDisplay() && replica)
        appendUseRefusals(*p, *replica, text);
    if (replica) {
        // Help topics are shown without opening their menu.
        auto* helped = const_cast<PlayerClient*>(p);
        if (replica->causesCombatPercents())
            helped->showHelpTopic("FindCombatPercents", false);
        if (replica->distracts() || replica->needsDistractedEnemy())
            helped->showHelpTopic("Distractions", false);
        if (replica->hasStateRequirements())
            helped->showHelpTopic("StateRequirements", false);
    }
    // The base class is called only for the second text. What it writes as the main text goes into
    // a local string and is dropped, since the description above replaces it.
    String base;
    UISlotBase::getHighlightInfo(x, y, base, secondText);
    return true;
}

void UISkillSlot::appendUseRefusals(const PlayerClient& p, const SkillClient& replica, String& text) const
{
    // This color is undone by the Pop code at the end. A return added in between would leave the
    // color in force for any text that follows.
    text += ColorSystem::getColorCode(ColorType::Red);
    // Rounded up so that a remaining fraction still counts as a wait: 0.3 seconds uses the
    // singular text, 1.2 reads as 2, and 0 adds nothing.
    const int seconds = int(std::ceil(replica.getReuseRemaining()));
    if (seconds == 1) {
        text += "\n$$CantUseForAnotherSecond$$";
    } else if (seconds > 1) {
        text += "\n";
        text += LocSystem::buildKey("CantUseForAnotherXSeconds", "%d", seconds);
    }
    if (p.stats.getStat(int(CharacterStat::Power)) < replica.getPowerCost() && p.characterClass) {
        text += "\n";
        text += LocSystem::buildKey("NotEnoughPower", "%s", p.characterClass->PowerName.c_str());
    }
    if (replica.needsEnemy() && !p.hasEnemyTarget())
        text += "\n$$NeedAnEnemy$$";
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    const EntityClient* selected = client ? client->getSelectedEntity() : nullptr;
    // Having nothing selected counts as a failed demand for a body or a lockable object, whereas
    // the range is judged only when something is selected.
    if (replica.needsDeadBody() && (!selected || !selected->isCorpse()))
        text += "\n$$NeedsDeadBody$$";
    if (replica.needsLockableObject() && (!selected || selected->isDead() || !selected->isLockable()))
        text += "\n$$NeedsLockableObject$$";
    if (selected && !skill->isTargetInRange(&p, selected))
        text += "\n$$OutOfRange$$";
    text += ColorSystem::getColorCode(ColorType::Pop);
}

// ---------------------------------------------------------------- the point buttons

bool UISkillSlotIncrease::applies() const
{
    // Drawing, clicking and the highlight all ask this same test, so the button reacts exactly
    // when its conditions hold. The level may be 0: this is also how a skill is first learned. A
    // maximum of 0 means no upper limit.
    const UISkillSlot* slot = parentSlot(parentWidget_);
    const PlayerClient* p = player();
    if (!slot || !slot->getSkill() || !p)
        return false;
    const SkillDefinition& skill = *slot->getSkill();
    const int level = slot->getLevel();
    const int maximum = skill.getMaxLevel();
    return (maximum == 0 || level < maximum) &&
           p->stats.getStat(int(CharacterStat::SkillPointsLeft)) >= nextLevelCost(skill, level);
}

void UISkillSlotIncrease::draw()
{
    if (applies())
        UIWidget::draw();
}

void UISkillSlotIncrease::clicked(int button, bool down, int x, int y)
{
    (void)x, (void)y;
    // applies comes before any use of the parent: once it is true, the parent is known to be a
    // skill slot with a definition, which is why the pointer below is not tested again.
    if (button != 0 || !down || !applies())
        return;
    const UISkillSlot* slot = parentSlot(parentWidget_);
    // The profile screen's player raises the profile's own skill.
    const PlayerClient* p = player();
    if (p && p->isFakePlayer()) {
        const GameClient* game = GameClient::instance();
        if (UserProfile* profile = game ? game->getUserProfile() : nullptr)
            profile->increaseSkill(slot->getTree(), slot->getIndex());
    } else {
        queue(formatString("increaseSkill %d %d ", slot->getTree(), slot->getIndex()));
    }
    playGameSound(soundSkillIncrease);
}

bool UISkillSlotIncrease::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    (void)x, (void)y, (void)secondText;
    if (!applies())
        return false;
    const UISkillSlot* slot = parentSlot(parentWidget_);
    text = LocSystem::buildKey("LeftClickToIncreaseXByY", "%s %d", slot->getSkill()->Name.c_str(), 1);
    return true;
}

// Points can be taken back only down to the level the skill starts with: with a StartingSkillLevel
// of 1, a skill at level 3 can be lowered twice. Basic skills cannot be lowered at all.
bool UISkillSlotDecrease::applies() const
{
    const UISkillSlot* slot = parentSlot(parentWidget_);
    if (!slot || !slot->getSkill() || !player())
        return false;
    return !slot->getSkill()->BasicSkill && slot->getLevel() > slot->getSkill()->StartingSkillLevel;
}

void UISkillSlotDecrease::draw()
{
    if (applies())
        UIWidget::draw();
}

void UISkillSlotDecrease::clicked(int button, bool down, int x, int y)
{
    (void)x, (void)y;
    if (button != 0 || !down || !applies())
        return;
    const UISkillSlot* slot = parentSlot(parentWidget_);
    // Unlike the raise button, this has no separate path for the profile's player; lowering always
    // goes through the command queue.
    queue(formatString("decreaseSkill %d %d ", slot->getTree(), slot->getIndex()));
    playGameSound(soundSkillIncrease);
}

bool UISkillSlotDecrease::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    (void)x, (void)y, (void)secondText;
    if (!applies())
        return false;
    const UISkillSlot* slot = parentSlot(parentWidget_);
    text = LocSystem::buildKey("SkillDecreaseClick", "%s", slot->getSkill()->Name.c_str());
    return true;
}

// ---- the selected recruit's skills ----

namespace {

// A recruit's skill levels follow its eleven fixed statistics.
constexpr int recruitSkillLevelStat = 11;
const char* const blackTexture = "Textures/black.tga";

// Goes from a slot to a definition in two steps: the recruit stores database ids, and the entry's
// name finds the skill in the rules. A missing recruit, an index out of range, a negative id, an
// unknown entry or absent rules all end in null, which callers treat as an empty slot.
const SkillDefinition* recruitSkill(const RecruitClient* recruit, int slot)
{
    const int id = recruit && slot >= 0 && slot < recruit->skills.count() ? recruit->skills[size_t(slot)] : -1;
    const Database* database = Database::instance();
    const DatabaseEntry* entry = id >= 0 && database ? database->getEntryById(id) : nullptr;
    const GameRules* rules = GameRules::instance();
    return entry && rules ? rules->findSkill(entry->getName()) : nullptr;
}

}  // namespace

UISkillSlotRecruit::UISkillSlotRecruit()
{
    outline.set("Textures/outline.tga", false);
}

bool UISkillSlotRecruit::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("skillIndex") != 0)
        return UIWidget::parseParm(key, parser);
    // A single number here, since a recruit has one flat list of skills instead of trees.
    skillIndex = readIntValue(parser);
    return false;
}

void UISkillSlotRecruit::update(float seconds)
{
    (void)seconds;
    const RecruitClient* recruit = GameClient::getSelectedRecruit();
    definition = recruitSkill(recruit, skillIndex);
    // Skill levels come after the fixed statistics, so slot 2 reads statistic 13. A definition can
    // only come from an existing recruit, so the recruit needs no test of its own; without one the
    // level is -1.
    level = definition ? recruit->stats.getStat(skillIndex + recruitSkillLevelStat) : -1;
    // The texture changes only with the skill, so a steady frame loads nothing.
    const String& shown = getTexture().getName();
    if (definition ? shown != definition->TextureName : shown != blackTexture)
        setTexture(definition ? definition->TextureName : String(blackTexture));
}

void UISkillSlotRecruit::draw()
{
    if (!definition || !isVisible(false))
        return;
    UIWidget::draw();
    ScreenDrawing* drawing = screen();
    if (!drawing)
        return;
    const Vector2 pos = getScreenPosition(false);
    const Vector2 s = getSize();
    // The outline marks a skill the recruit has learned, while the number below the icon is drawn
    // at level 0 as well.
    if (const Shader* shader = outline.getShader(); shader && level > 0)
        drawing->drawImage(shader, pos.x, pos.y, pos.x + s.x, pos.y + s.y, namedColor(ColorType::Gold), 1.0f, false,
                           true, false, false);
    drawText(Vector2(pos.x + s.x * 0.5f, pos.y + s.y), formatString("%d", level), namedColor(ColorType::White), true);
}

bool UISkillSlotRecruit::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    (void)x, (void)y, (void)secondText;
    const RecruitClient* recruit = GameClient::getSelectedRecruit();
    const GameClient* game = GameClient::instance();
    // The description needs the character class, which is held by the recruit's entity and not by
    // the recruit. While that entity cannot be found, no highlight is given even though the icon
    // is shown.
    const EntityClient* entity = recruit && game ? game->getEntity(recruit->entityNumber) : nullptr;
    if (!definition || !entity)
        return false;
    text.clear();
    // The same offset as in update, so the description works from the statistic that holds the
    // displayed level.
    appendSkillDescription(*definition, recruit->stats, entity->characterClass, skillIndex + recruitSkillLevelStat,
                           true, text);
    return true;
}
