/*
 * Runs one slot of the quick-use bar. The player's numbered record is the lasting state, and the
 * content widget is rebuilt from it: playerChanged reads the record and calls assign, while a drop
 * or a clearing changes the content first and then writes it back with storeInfo. In each frame
 * update checks that the content can still be located and repeats a skill whose hot key is held.
 * The content is replaced through releaseContent, which withdraws use hints and the carried widget
 * before it deletes.
 */
#include "ui/UIUseSlot.h"

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "ui/UIItemSlot.h"
#include "ui/UISkillSlot.h"
#include "ui/UISlotShared.h"
#include "ui/UISystem.h"

namespace {

using slot_shared::namedColor;
using slot_shared::namedTexture;
using slot_shared::player;

constexpr int soundUseSlot = 10;
constexpr int slotClickButton = 6;

}  // namespace

UIUseSlot::UIUseSlot()
{
    canClick_ = true;
    showHotKey_ = true;
    clickButton_ = slotClickButton;
    fontType_ = FontType::SmallDefault;
}

// The content pointer stays null through its member initializer; if it were copied, both slots
// would delete the same object.
UIUseSlot::UIUseSlot(const UIUseSlot& other) : UIWidget(other), index(other.index), hotKeyHeld(other.hotKeyHeld)
{
}

UIUseSlot::~UIUseSlot()
{
    releaseContent();
}

bool UIUseSlot::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("index") != 0)
        return UIWidget::parseParm(key, parser);
    setIndex(readIntValue(parser));
    return false;
}

bool UIUseSlot::setIndex(int value)
{
    // The number indexes the player's records: one outside them is refused here, not grown into.
    if (value < 0 || value >= PlayerClient::maxUseSlots) {
        logPrint("Use slot %s: index %d refused (0 to %d)\n", getInternalName().c_str(), value,
                 PlayerClient::maxUseSlots - 1);
        // With -1 both storeInfo and playerChanged return early, so the widget touches no record
        // until it gets a valid index.
        index = -1;
        return false;
    }
    index = value;
    return true;
}

bool UIUseSlot::hasRunOut() const
{
    if (!content)
        return false;
    int kind = 0, first = 0, second = 0;
    content->getSlotInfo(kind, first, second);
    // An item reference whose second number is -1 has no stack behind it; a skill never counts as
    // run out.
    return kind == int(SlotContent::Item) && second == -1;
}

// ---------------------------------------------------------------- content and record

void UIUseSlot::releaseContent()
{
    if (!content)
        return;
    // The hints are cleared by the content's address, so this has to come before the delete.
    if (PlayerClient* p = player())
        p->clearUseHints(content);
    if (UISystem* ui = UISystem::instance())
        ui->clearHeldWidget(this);
    delete content;
    content = nullptr;
}

void UIUseSlot::assign(int kind, int first, int second, int entryId, bool announce)
{
    // The old content goes first, so a kind that is neither item nor skill leaves the slot empty.
    releaseContent();
    if (kind == int(SlotContent::Item))
        content = new UIItemSlot;
    else if (kind == int(SlotContent::Skill))
        content = new UISkillSlot;
    else
        return;
    content->setSlot(first, second);
    content->setSlotDatabaseIndex(entryId);
    content->setFullDisplay(false);
    content->setShowUseHint(true);
    if (kind == int(SlotContent::Item) && second == -1 && entryId != -1) {
        // A used-up item still shows its icon.
        const Database* database = Database::instance();
        if (const DatabaseEntry* entry = database ? database->getEntryById(entryId) : nullptr)
            content->setTexture(entry->getString("TextureName"));
    }
    content->update(0.0f);
    content->setParentWidget(this);
    // A drop by the player passes true here; playerChanged passes false, so rebuilding the bar
    // from its records does not count as adding to it.
    if (announce)
        content->addedToHotbar();
}

void UIUseSlot::storeInfo()
{
    PlayerClient* p = player();
    if (!p || index < 0)
        return;
    // Emptiness is recorded as well; otherwise the old record would bring the content back at the
    // next playerChanged.
    if (!content) {
        p->setUseSlotInfo(index, int(SlotContent::Nothing), -1, -1, -1);
        return;
    }
    int kind = 0, first = 0, second = 0;
    content->getSlotInfo(kind, first, second);
    p->setUseSlotInfo(index, kind, first, second, content->getSlotDatabaseIndex());
}

void UIUseSlot::clearSlot()
{
    releaseContent();
    storeInfo();
    GameClient* game = GameClient::instance();
    const PlayerClient* p = player();
    if (game && p)
        game->playGameSound(soundUseSlot, p->entityNumber, 0);
}

void UIUseSlot::playerChanged()
{
    PlayerClient* p = player();
    if (!p || index < 0)
        return;
    int kind = 0, first = 0, second = 0, entry = 0;
    p->getUseSlotInfo(index, kind, first, second, entry);
    assign(kind, first, second, entry, false);
}

// ---------------------------------------------------------------- per frame

bool UIUseSlot::use(bool repeat)
{
    if (!content)
        return false;
    // Only a skill can be held. While the flag is set, update calls use(true) in each frame until
    // the key is let go or useContent returns false. A right click without the hot key down uses
    // the skill once and leaves the flag alone.
    if (!hotKeyHeld && isHotKeyPressed() && dynamic_cast<UISkillSlot*>(content))
        hotKeyHeld = true;
    if (content->useContent(repeat))
        return true;
    hotKeyHeld = false;
    return false;
}

void UIUseSlot::update(float seconds)
{
    if (content) {
        if (!content->locateContent()) {
            content->resetSlot();
            // The record is written at once, so that it agrees with the content just reset.
            storeInfo();
            return;
        }
        content->update(seconds);
    }
    // The key is tested first: once it is up, the flag falls without one more use.
    if (hotKeyHeld && (!isHotKeyPressed() || !use(true)))
        hotKeyHeld = false;
}

void UIUseSlot::draw()
{
    if (!isVisible(false))
        return;
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    ScreenDrawing* drawing = screen();
    if (!content) {
        if (drawing)
            drawing->drawImage(namedTexture(1), p.x, p.y, p.x + s.x, p.y + s.y, namedColor(ColorType::White), 1.0f,
                               false, true, false, false);
        drawHotKey();
        return;
    }
    // The content draws in this slot's place, with its key, as if it stood here.
    const Vector2 position = content->getPosition();
    const Vector2 size = content->getSize();
    UIMenu* menu = content->getMenu();
    const int key = content->getHotKey();
    const bool showKey = content->getShowHotKey();
    content->setPosition(p);
    content->setSize(s);
    // The position p already includes the menu's. With the menu at x 100 and the slot at 20, p.x
    // is 120; a content that still had its menu would add the 100 again and land at 220.
    content->setMenu(nullptr);
    content->setHotKey(hotKey_);
    content->setShowHotKey(showHotKey_);
    content->draw();
    // The five borrowed values go back, so the content keeps its own geometry, menu and key
    // outside this call.
    content->setPosition(position);
    content->setSize(size);
    content->setMenu(menu);
    content->setHotKey(key);
    content->setShowHotKey(showKey);
    if (hasRunOut() && drawing)
        drawing->drawImage(namedTexture(0), p.x, p.y, p.x + s.x, p.y + s.y, namedColor(ColorType::Red), 0.5f, false,
                           true, false, false);
}

bool UIUseSlot::drawsOnlyImagesAndText() const
{
    return !content || content->drawsOnlyImagesAndText();
}

// ---------------------------------------------------------------- presses

void UIUseSlot::clicked(int button, bool down, int x, int y)
{
    (void)x, (void)y;
    if (!down)
        return;
    if (button == 1) {
        use(false);
        return;
    }
    if (button != 0)
        return;
    UISystem* ui = UISystem::instance();
    UIWidget* held = ui ? ui->getHeldWidget() : nullptr;
    // What is carried may be a plain slot or another use slot; for the latter its content serves
    // as the source.
    UISlotBase* source = dynamic_cast<UISlotBase*>(held);
    UIUseSlot* sourceSlot = nullptr;
    if (!source) {
        sourceSlot = dynamic_cast<UIUseSlot*>(held);
        source = sourceSlot ? sourceSlot->content : nullptr;
    }
    if (!source) {
        // With no source in hand the click picks this slot up, if it has something to give. The
        // content stays here until the drop.
        if (content && ui)
            ui->setHeldWidget(this);
        return;
    }
    int kind = 0, first = 0, second = 0;
    source->getSlotInfo(kind, first, second);
    const int entry = source->getSlotDatabaseIndex();
    // The source's record is read before a rebuild of this slot could delete it.
    const bool fromItself = sourceSlot == this;
    assign(kind, first, second, entry, true);
    if (ui)
        ui->clearHeldWidget(nullptr);
    storeInfo();
    // This is a move, not a swap: carrying slot 3 onto slot 5 gives 5 the reference, drops what 5
    // held and empties 3 along with its record. A slot dropped on itself is left out, since its
    // content has just been rebuilt.
    if (sourceSlot && !fromItself) {
        sourceSlot->releaseContent();
        sourceSlot->storeInfo();
    }
    GameClient* game = GameClient::instance();
    const PlayerClient* p = player();
    if (game && p)
        game->playGameSound(soundUseSlot, p->entityNumber, 0);
}

bool UIUseSlot::dropOnWidget(UIWidget* target)
{
    // A refusal returns before the held widget is cleared, so the slot stays carried.
    if (!content || !content->dropOnWidget(target))
        return false;
    if (UISystem* ui = UISystem::instance())
        ui->clearHeldWidget(nullptr);
    return true;
}

void UIUseSlot::dropHeld()
{
    if (content) {
        const ClientFrontEnd* client = ClientFrontEnd::instance();
        content->dropOnTarget(client ? client->getHoverEntity() : nullptr);
    }
    if (UISystem* ui = UISystem::instance())
        ui->clearHeldWidget(nullptr);
}

bool UIUseSlot::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    if (!content) {
        UIWidget::getHighlightInfo(x, y, text, secondText);
        // A tooltip the widget brings itself goes before the general hint.
        if (text.empty())
            text = "$$PutSkillsOrItemsHere$$";
        return true;
    }
    if (hasRunOut())
        text += "^c001$$RanOutOfThisItem$$^c145";
    content->getHighlightInfo(x, y, text, secondText);
    text += "\n\n$$ToRemoveFromSlotPressDelete$$";
    return true;
}
