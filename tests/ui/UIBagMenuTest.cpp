// The bag menu: its keys, the choice and copying of a template, and closing
// itself when its bag is gone.

#include <gtest/gtest.h>

#include "rules/CovenantTrait.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIBagMenu.h"
#include "ui/UITraitIcon.h"

namespace quellmoor_test {
namespace {

class UIBagMenuTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        gameStarted = true;
        load("small.mnu", "name Small\nsize 70 36\nWidget\n{\n  internalName s0\n}\nWidget\n{\n  internalName s1\n}\n");
        load("large.mnu", "name Large\nsize 140 72\nWidget\n{\n  internalName l0\n}\n");
        load("other.mnu", "name Other\nsize 10 10\nWidget\n{\n  internalName o0\n}\n");
        load("bag.mnu", "MenuType BagMenu\nname Bag\ngroup LootBag3\nbagTemplate 2 Small\nbagTemplate 8 Large\n"
                        "bagTemplate 2 Other\nbagTemplate 4 Missing\n");
        bag = dynamic_cast<UIBagMenu*>(ui->findMenu("Bag"));
        ASSERT_NE(bag, nullptr);
    }

    UIBagMenu* bag = nullptr;
};

TEST_F(UIBagMenuTest, TheFirstTemplateOfASizeIsCopiedAndKeptUntilAnotherSizeHasOne)
{
    EXPECT_EQ(bag->getGroup(), InventoryGroupIndex::LootBag3);
    EXPECT_EQ(bag->getTemplateName(2), String("Small"));
    EXPECT_EQ(bag->getTemplateName(3), String());
    bag->applyTemplate(2);
    EXPECT_EQ(widgetNames(bag), (std::vector<std::string>{"s0", "s1"}));
    EXPECT_EQ(bag->getSize().x, 70.0f);
    // A size without a template, or a template no menu has, leaves the widgets.
    bag->applyTemplate(3);
    EXPECT_EQ(widgetNames(bag), (std::vector<std::string>{"s0", "s1"}));
    bag->applyTemplate(4);
    EXPECT_EQ(widgetNames(bag), (std::vector<std::string>{"s0", "s1"}));
    bag->applyTemplate(8);
    EXPECT_EQ(widgetNames(bag), (std::vector<std::string>{"l0"}));
    EXPECT_EQ(bag->getSize().y, 72.0f);
    // The template keeps its own widgets.
    EXPECT_EQ(widgetNames(ui->findMenu("Large")), (std::vector<std::string>{"l0"}));
}

TEST_F(UIBagMenuTest, AnUnknownGroupIsLoggedAndReadsAsTheFirst)
{
    load("bad.mnu", "MenuType BagMenu\nname BadBag\ngroup Pocket\n");
    auto* bad = dynamic_cast<UIBagMenu*>(ui->findMenu("BadBag"));
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->getGroup(), InventoryGroupIndex::Main);
    EXPECT_TRUE(logged("Unknown InventoryGroupIndex name Pocket"));
}

TEST_F(UIBagMenuTest, ABagMenuWhoseBagIsGoneClosesItselfInTheNextFrame)
{
    // No player, so no bag: shown, it leaves the stack at its first update.
    ui->pushMenuByName("Bag");
    ASSERT_TRUE(bag->isVisible());
    EXPECT_EQ(ui->getSideStack().size(), 1u);
    bag->update(0.05f);
    EXPECT_FALSE(bag->isVisible());
    EXPECT_TRUE(ui->getSideStack().empty());
}

}
}

namespace quellmoor_test {
namespace {

TEST(UICovenantTraitIconTest, TheTooltipIsTheNameWithTheDescriptionBelowIt)
{
    CovenantTrait trait;
    trait.Name = "$$TraitTraders$$";
    EXPECT_EQ(UICovenantTraitIcon::getTraitText(trait), String("$$TraitTraders$$"));
    trait.Desc = "$$TraitTradersDesc$$";
    EXPECT_EQ(UICovenantTraitIcon::getTraitText(trait), String("$$TraitTraders$$\n$$TraitTradersDesc$$"));
    // An icon naming no covenant has no trait: no tooltip.
    UICovenantTraitIcon icon;
    icon.setTraitIndex(1);
    String tip = "kept", second;
    EXPECT_FALSE(icon.getHighlightInfo(0, 0, tip, second));
    EXPECT_EQ(tip, String("kept"));
}

}
}
