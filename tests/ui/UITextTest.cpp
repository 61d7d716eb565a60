// The long text's lines and scrolling, the entry field's limits and the
// key capture of the key-binding screen.

#include <gtest/gtest.h>

#include "foundation/LocSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIScrollBar.h"
#include "ui/UIText.h"

namespace quellmoor_test {
namespace {

using Lines = std::vector<std::wstring>;

// Feeds keys, clicks and texts to the long text, the entry field and the key capture, and reads
// the results from their lines, scroll bar, user variables and bindings. A fixed text measure
// replaces the font, so each wrap can be worked out by hand. Each fixture loads its widgets from
// menu text under names of their own, but user variables are shared: a second field in the same
// test sees what the first one wrote. A field or text takes up a variable's new value on its next
// update.
constexpr int keyEscape = 1;
constexpr int keyBackspace = 14;
constexpr int keyTab = 15;
constexpr int keyEnter = 28;
constexpr int keyConsole = 41;
constexpr int keyOne = 2;
constexpr int keyMinus = 12;
constexpr int keyPeriod = 52;
constexpr int keyF1 = 59;
constexpr int keyHome = 199;
constexpr int keyUp = 200;
constexpr int keyEnd = 207;
constexpr int keyDown = 208;
constexpr int keyPageDown = 209;

// Every character 8 units wide, every line 10 high.
float fixedMeasure(const UCString& text, bool height)
{
    return height ? 10.0f : 8.0f * float(text.size());
}

// The same, counting how often a text is measured.
int measured = 0;
// The count is never reset, so a test compares it with a value it noted earlier.
float countedMeasure(const UCString& text, bool height)
{
    ++measured;
    return fixedMeasure(text, height);
}

class UITextTest : public UiFixture {
protected:
    // A 100 by 100 text in a menu of its own.
    UIText* text(const std::string& keys)
    {
        // A fresh menu name per call lets one test hold two texts side by side.
        const std::string name = "T" + std::to_string(++made);
        UIMenu* menu = load(name + ".mnu", "name " + name +
                                               "\nText {\ninternalName T\nposition 10 10\n"
                                               "size 100 100\n" +
                                               keys + "\n}\n");
        menu->setVisible(true);
        auto* t = dynamic_cast<UIText*>(ui->findWidget(name + "::T"));
        // Set before the test lays out its own text, so those lines depend on character counts
        // alone.
        t->setTextMeasure(fixedMeasure);
        return t;
    }
    int made = 0;

    // Copies the lines into plain wide strings that can be compared with a literal list.
    static Lines lines(const UIText* t)
    {
        Lines out;
        for (const UCString& line : t->getLines())
            out.push_back(line);
        return out;
    }
};

TEST_F(UITextTest, WordsWrapAtTheWidthLessTheBarsRoom)
{
    UIText* t = text("");
    // 76 units hold nine characters: "abcdefgh " fits, with the next word it does not.
    t->layoutText(L"abcdefgh ijk");
    // The first word with its space takes 9 * 8 = 72 of the 76 units; all twelve characters would
    // take 96.
    EXPECT_EQ(lines(t), (Lines{L"abcdefgh ", L"ijk"}));
    t->layoutText(L"one\r\ntwo\n\nthree");
    // A carriage return with its line feed is one break, and two line feeds in a row keep an empty
    // line between them.
    EXPECT_EQ(lines(t), (Lines{L"one", L"two", L"", L"three"}));
    // A word wider than any line stays whole on a line of its own.
    t->layoutText(L"ab abcdefghijklmnop cd");
    EXPECT_EQ(lines(t), (Lines{L"ab ", L"abcdefghijklmnop ", L"cd"}));
    // 100 units of height at 10 a line.
    EXPECT_EQ(t->getVisibleLines(), 10);
}

TEST_F(UITextTest, KeysScrollALongTextOnlyWithKeyboardControl)
{
    UIText* t = text("keyboardControl 1");
    UCString thirty;
    for (int i = 0; i < 30; ++i)
        thirty += L"line\n";
    // Drops the final line break, so the text is exactly thirty lines joined by breaks.
    thirty.pop_back();
    t->layoutText(thirty);
    // Passes the line count on to the scroll bar, which is checked next.
    t->updateTextSource();
    UIScrollBar* bar = t->getScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isShown());
    EXPECT_EQ(bar->getNumItems(), 30);

    const struct {
        int key;
        // A page moves by nine, one less than the ten visible lines, so one line stays in sight: 1
        // + 9 = 10. End goes to index 29, the last of thirty lines.
        int position;
    } steps[] = {{keyDown, 1}, {keyPageDown, 10}, {keyUp, 9}, {keyEnd, 29}, {keyHome, 0}, {keyEnd, 29}};
    for (const auto& s : steps) {
        EXPECT_TRUE(t->keyInput(s.key, true));
        EXPECT_EQ(bar->getPosition(), s.position) << s.key;
    }
    // Releases and keys without a scrolling meaning are left for others to use.
    EXPECT_FALSE(t->keyInput(keyDown, false));
    EXPECT_FALSE(t->keyInput(keyF1, true));

    // The same long text without the keyboardControl setting, so only that setting explains the
    // refusal.
    UIText* still = text("");
    still->layoutText(thirty);
    EXPECT_FALSE(still->keyInput(keyDown, true));
}

TEST_F(UITextTest, AtTheEndOnlyTheLastLineShows)
{
    UIText* t = text("");
    UCString thirty;
    for (int i = 0; i < 30; ++i)
        thirty += (i == 29 ? L"last\n" : L"line\n");
    t->layoutText(thirty);
    t->updateTextSource();
    // One past the last index; the update below brings it back to 29.
    t->getScrollBar()->setPosition(30);
    t->updateTextSource();
    EXPECT_EQ(t->getScrollBar()->getPosition(), 29);
    EXPECT_EQ(std::wstring(t->getWideText()), L"last\n");
    t->getScrollBar()->setPosition(0);
    t->updateTextSource();
    // From the top, ten visible lines of five characters each, counting the line break.
    EXPECT_EQ(t->getWideText().size(), 50u);
}

TEST_F(UITextTest, OnlyUpdateOnShowDerivesTheTextOncePerShow)
{
    UIText* t = text("onlyUpdateOnShow 1\nuserVar shownText \"\"\ntextSource UserVar");
    UserVarSystemBase::instance()->setString("shownText", "first");
    t->update(0.0f);
    UserVarSystemBase::instance()->setString("shownText", "second");
    // The variable has changed, but the text was already derived for this show, so the old words
    // stay.
    t->update(0.0f);
    EXPECT_EQ(lines(t), (Lines{L"first"}));
    // Makes the text due again, so the next update reads the variable.
    t->refreshText(false);
    t->update(0.0f);
    EXPECT_EQ(lines(t), (Lines{L"second"}));
}

// The text of its sources is derived every frame; it is laid out again only
// when its words or their translation change.
TEST_F(UITextTest, ASteadyTextIsNotLaidOutAgainButAChangedOneIs)
{
    // The localisation system may already exist. It is created only when absent, and only then
    // destroyed at the end, so one made elsewhere survives.
    const bool ownLoc = !LocSystem::instance();
    if (ownLoc)
        LocSystem::create();
    UIText* t = text("userVar shownText \"\"\ntextSource UserVar");
    t->setTextMeasure(countedMeasure);
    UserVarSystemBase::instance()->setString("shownText", "one two");
    t->update(0.0f);
    EXPECT_EQ(lines(t), (Lines{L"one two"}));
    // Taken after the first layout; the two idle updates must not add to it.
    const int first = measured;
    t->update(0.0f);
    t->update(0.0f);
    EXPECT_EQ(measured, first) << "an unchanged text was measured again";

    UserVarSystemBase::instance()->setString("shownText", "three");
    t->update(0.0f);
    EXPECT_EQ(lines(t), (Lines{L"three"}));

    // A translation that arrives later shows although the words stay the same.
    UserVarSystemBase::instance()->setString("shownText", "$$SteadyTextGreeting$$");
    t->update(0.0f);
    // Without a translation the key itself is shown, stripped of its dollar signs.
    EXPECT_EQ(lines(t), (Lines{L"SteadyTextGreeting"}));
    LocSystem::instance()->addTranslation(L"SteadyTextGreeting", L"hello");
    // The source text is the same as in the last frame, so a check on the words alone would miss
    // the new translation.
    t->update(0.0f);
    EXPECT_EQ(lines(t), (Lines{L"hello"}));

    // Another text laid out in between is not mistaken for the remembered one.
    t->layoutText(L"other");
    // The source is unchanged since "hello", but the lines now hold the other text, so this update
    // has to lay it out again.
    t->update(0.0f);
    EXPECT_EQ(lines(t), (Lines{L"hello"}));
    if (ownLoc)
        LocSystem::destroy();
}

// ---- entry field ----

class UITextInputTest : public UiFixture {
protected:
    // Each call reads a menu of its own; the redirects name the first one's widgets.
    UITextInput* input(const std::string& keys)
    {
        // The first menu is plain "I", the next ones "I2", "I3" and so on, because the redirects
        // are written against I::Ok and I::Next.
        const std::string name = made++ == 0 ? "I" : "I" + std::to_string(made);
        UIMenu* menu = load(name + ".mnu", "name " + name +
                                               "\nTextInput {\ninternalName In\nposition 10 10\n"
                                               "size 100 20\n" +
                                               keys +
                                               "\nuserVar typed \"\"\n}\n"
                                               "Widget {\ninternalName Ok\nposition 200 200\nsize 20 20\ncanClick 1\n"
                                               "addCommand \"note ok\"\n}\n"
                                               "Widget {\ninternalName Next\nposition 300 200\nsize 20 20\n}\n");
        menu->setVisible(true);
        return dynamic_cast<UITextInput*>(ui->findWidget(name + "::In"));
    }
    int made = 0;

    // All fields write this one variable, which is how a later field in a test picks up an earlier
    // one's text.
    static std::string typed() { return UserVarSystemBase::instance()->getString("typed"); }
};

TEST_F(UITextInputTest, NumbersOnlyWithinTheLimitButBackspaceStillWorks)
{
    UITextInput* in = input("onlyAllowNumbers 1\nmaxCharacters 3");
    // The rows are one typing session. Sign and point are refused, the fourth digit exceeds the
    // limit of three, Backspace still works on the full field, and the freed place takes the 9.
    const struct {
        int key;
        char ch;
        const char* after;
    } keys[] = {
        {keyMinus, '-', ""},  {keyPeriod, '.', ""}, {keyOne, '1', "1"},      {keyOne, '2', "12"},
        {keyOne, '3', "123"}, {keyOne, '4', "123"}, {keyBackspace, 0, "12"}, {keyOne, '9', "129"},
    };
    for (const auto& k : keys) {
        // A refused key still counts as used, so it does not travel on to other handlers.
        EXPECT_TRUE(in->typeKey(k.key, true, k.ch));
        EXPECT_EQ(typed(), k.after) << k.ch;
    }
}

TEST_F(UITextInputTest, OnlyPrintableCharactersAndTabsWhenAllowed)
{
    UITextInput* plain = input("");
    plain->typeKey(keyOne, true, 'a');
    // This character and the next lie just outside the printable range, below and above it; the
    // tab is refused because allowTabs is not set.
    plain->typeKey(keyOne, true, '\x07');
    plain->typeKey(keyOne, true, '\x7f');
    plain->typeKey(keyTab, true, '\t');
    EXPECT_EQ(typed(), "a");

    // The field edits what the variable holds.
    UITextInput* tabs = input("allowTabs 1");
    // Brings the "a" from the variable into the new field; without it the tab would be added to an
    // empty text.
    tabs->update(0.0f);
    // Sent without a character, so the field has to know the tab by its key code.
    tabs->typeKey(keyTab, true, 0);
    EXPECT_EQ(typed(), "a\t");
}

// A password field shows a star a character; the variable holds the text.
TEST_F(UITextInputTest, AMaskedFieldShowsStarsAndKeepsTheTextTyped)
{
    UITextInput* secret = input("masked 1");
    // Six characters with the space among them, hence six stars.
    for (char ch : std::string("s3cr t"))
        secret->typeKey(keyOne, true, ch);
    secret->update(0.0f);
    EXPECT_EQ(typed(), "s3cr t");
    EXPECT_EQ(std::string(secret->getText()), "******");
    // A second field on the same variable shows that masking changes the display and not the
    // stored value.
    UITextInput* plain = input("");
    plain->update(0.0f);
    EXPECT_EQ(std::string(plain->getText()), "s3cr t") << "a plain field shows the text";
}

TEST_F(UITextInputTest, EscapeIsTheMenusAndEnterPressesItsRedirect)
{
    UITextInput* in = input("enterRedirect I::Ok");
    // Refused, so the menu can act on it.
    EXPECT_FALSE(in->typeKey(keyEscape, true, 0));
    // A release is used up but types nothing.
    EXPECT_TRUE(in->typeKey(keyOne, false, '1'));
    EXPECT_EQ(typed(), "");
    // Enter acts as a click on the redirect's widget, whose command leaves the note.
    EXPECT_TRUE(in->typeKey(keyEnter, true, '\r'));
    EXPECT_EQ(notes(), (std::vector<std::string>{"ok"}));

    // Without a redirect Enter only writes the variable again.
    UITextInput* bare = input("");
    UserVarSystemBase::instance()->setString("typed", "kept");
    // Loads "kept" into the field first, since Enter writes back what the field holds.
    bare->update(0.0f);
    EXPECT_TRUE(bare->typeKey(keyEnter, true, '\r'));
    EXPECT_EQ(typed(), "kept");
}

TEST_F(UITextInputTest, AClickFocusesAndTabMovesTheFocusOn)
{
    UITextInput* in = input("tabRedirect I::Next");
    EXPECT_FALSE(ui->isFocusWidget(in));
    // Inside the field, which spans x 10 to 110 and y 10 to 30.
    in->mouseButton(0, true, 20, 20);
    EXPECT_TRUE(ui->isFocusWidget(in));
    in->update(0.0f);
    // Early in the first half second, when the blinking cursor is on; the field is empty, so the
    // cursor is all it shows.
    seconds = 0.2;
    in->update(0.0f);
    EXPECT_EQ(std::string(in->getText()), "_");
    in->typeKey(keyTab, true, '\t');
    EXPECT_TRUE(ui->isFocusWidget(ui->findWidget("I::Next")));
    // With a redirect the tab moves the focus and is not typed.
    EXPECT_EQ(typed(), "");
}

// ---- key capture ----

class UIVirtualKeyInputTest : public UiFixture {
protected:
    // Prepares a capture that is already open: "bindingName" says which binding changes, and
    // "capturing" at 1 keeps the prompt active. The key system has to exist before the mappings
    // are made.
    void SetUp() override
    {
        UiFixture::SetUp();
        VirtualKeySystem::create();
        VirtualKeySystem* keys = VirtualKeySystem::instance();
        keys->getMapping("VirtualAttack", true);
        VirtualKeyMapping* other = keys->getMapping("VirtualOther", true);
        // Occupies mouse button 2, so a test can provoke a clash by binding that button.
        other->keyCode = 2;
        other->keyKind = VirtualKeySystem::keyKindButton;
        UIMenu* menu = load("k.mnu", "name K\nVirtualKeyInput {\ninternalName Capture\nposition 0 0\nsize 100 100\n"
                                     "ShowUserVar capturing\nVirtualKeyUserVar bindingName\n"
                                     "DuplicateMenuName Clash\n}\n");
        load("clash.mnu", "name Clash\n");
        menu->setVisible(true);
        capture = ui->findWidget("K::Capture");
        vars()->setString("bindingName", "VirtualAttack");
        vars()->setString("capturing", "1");
    }

    // Takes down the key system before the fixture it was built on.
    void TearDown() override
    {
        VirtualKeySystem::destroy();
        UiFixture::TearDown();
    }

    static UserVarSystemBase* vars() { return UserVarSystemBase::instance(); }
    // Looks the mapping up anew on each call, so a test sees the binding as the capture left it.
    static const VirtualKeyMapping* attack()
    {
        VirtualKeySystem* keys = VirtualKeySystem::instance();
        return keys->getMappingAt(keys->findVirtualKey("VirtualAttack", false));
    }

    UIWidget* capture = nullptr;
};

TEST_F(UIVirtualKeyInputTest, AMouseButtonIsBoundAndThePromptCloses)
{
    EXPECT_TRUE(capture->haveFocus());
    // Far outside the 100 by 100 widget: while the prompt is open, a press anywhere is captured.
    EXPECT_TRUE(capture->mouseButton(1, true, 500, 400));
    EXPECT_EQ(attack()->keyCode, 1);
    EXPECT_EQ(attack()->keyKind, VirtualKeySystem::keyKindButton);
    // The capture closes its own prompt by resetting the variable that shows it.
    EXPECT_EQ(vars()->getString("capturing"), "0");
    EXPECT_TRUE(ui->getMenuStack().empty());
    // Releases are not captures.
    EXPECT_FALSE(capture->mouseButton(1, false, 500, 400));
}

TEST_F(UIVirtualKeyInputTest, AClashBindsAllTheSameAndShowsTheDuplicateMenu)
{
    // Button 2 already belongs to VirtualOther, but the new binding is made regardless and the
    // clash is only reported.
    capture->mouseButton(2, true, 10, 10);
    EXPECT_EQ(attack()->keyCode, 2);
    const Array<UIMenu*> stack = ui->getMenuStack();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(std::string(stack[0]->getName()), "Clash");
}

TEST_F(UIVirtualKeyInputTest, EscapeBindsNothingAndTheConsoleKeyLeavesTheCaptureOpen)
{
    // Noted beforehand, because the test cares that the code does not change and not what it is.
    const int before = attack()->keyCode;
    // Not used here, so the key stays free for the console, and the prompt remains open for the
    // next key.
    EXPECT_FALSE(capture->keyInput(keyConsole, true));
    EXPECT_EQ(vars()->getString("capturing"), "1");
    EXPECT_TRUE(capture->keyInput(keyEscape, true));
    EXPECT_EQ(attack()->keyCode, before);
    EXPECT_EQ(vars()->getString("capturing"), "0");
    // With the prompt closed, the release of the same key is no longer taken.
    EXPECT_FALSE(capture->keyInput(keyEscape, false));
}

}
}
