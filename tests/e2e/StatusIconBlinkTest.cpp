// A poisoned player sees the poison's icon in the status row of the window:
// steady while the poison has long to run, blinking in its last seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/ResourceManager.h"
#include "game/Game.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIStatusEffectIcons.h"

namespace {

using quellmoor_test::Picture;

class StatusIconBlink : public quellmoor_test::GameInWindowTest {
protected:
    struct Box {
        int left = 0, top = 0, width = 0, height = 0;
    };

    // Mean difference per channel of two pictures inside the box.
    static double difference(const Picture& a, const Picture& b, const Box& box)
    {
        double sum = 0.0;
        for (int y = box.top; y < box.top + box.height; ++y)
            for (int x = box.left; x < box.left + box.width; ++x)
                for (int shift : {0, 8, 16})
                    sum += std::abs(int((a.at(x, y) >> shift) & 0xff) - int((b.at(x, y) >> shift) & 0xff));
        return sum / (3.0 * double(box.width) * double(box.height));
    }

    // The window's pixels of the row's icon of that effect; an empty box when the row does not list it.
    static Box iconBox(const Picture& picture, const DatabaseEntry* entry)
    {
        auto* row = dynamic_cast<UIStatusEffectIcons*>(
            UISystem::instance()->findWidgetInMenu("GameHud", "StatusEffects"));
        if (!row)
            return {};
        row->collectEffects();
        for (int i = 0; i < row->getEffectCount(); ++i)
            if (row->getRecord(i).getEntry() == entry) {
                const Vector2 p = row->getScreenPosition(false) + row->getIconOffset() * float(i);
                const float sx = float(picture.width) / 640.0f, sy = float(picture.height) / 480.0f;
                // A pixel in from each edge: the icon's own pixels only.
                return {int(p.x * sx) + 1, int(p.y * sy) + 1, int(row->getIconSize().x * sx) - 2,
                        int(row->getIconSize().y * sy) - 2};
            }
        return {};
    }

    static StatusEffect* venomOf(const Player* player, const DatabaseEntry* entry)
    {
        for (StatusEffect* effect : player->getStatusEffectList())
            if (effect->getEntry() == entry)
                return effect;
        return nullptr;
    }
};

TEST_F(StatusIconBlink, APoisonsIconIsSteadyThenBlinksBeforeItEnds)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    DatabaseEntry* venom = Database::instance()->getEntry("StatusEffectMireVenom");
    ASSERT_NE(venom, nullptr);
    Picture clean;
    ASSERT_TRUE(pictureOfWindow(clean));

    Player* player = serverPlayer();
    player->addStatusEffectByName("StatusEffectMireVenom", nullptr, 1);
    ASSERT_NE(venomOf(player, venom), nullptr) << "the venom did not take";
    Box box;
    ASSERT_TRUE(framesUntil([&] { return (box = iconBox(clean, venom)).width > 0; }, 60)) << "the row never listed it";

    // Long to run: the icon is drawn in every picture, once its image is
    // loaded (on a busy machine the loader may need more than a few frames).
    ResourceManager::instance()->waitForLoadQueue();
    frames(5);
    Picture steady;
    ASSERT_TRUE(pictureOfWindow(steady));
    const double iconAgainstClean = difference(steady, clean, box);
    ASSERT_GT(iconAgainstClean, 10.0) << "no icon was drawn in the row at " << box.left << "," << box.top << " "
                                      << box.width << "x" << box.height << " of " << clean.width << "x" << clean.height;
    for (int i = 0; i < 8; ++i) {
        frames(3);
        Picture later;
        ASSERT_TRUE(pictureOfWindow(later));
        EXPECT_LT(difference(later, steady, box), difference(later, clean, box)) << "a long poison's icon blinked";
    }

    // Four seconds left: pictures over the next seconds show it and lose it in turn.
    StatusEffect* effect = venomOf(player, venom);
    ASSERT_NE(effect, nullptr);
    effect->think(effect->getTimeLeft() - 4.0f);
    // Until the icon was seen drawn in the blink's on half and left out in
    // its off half, within its last seconds. Only two frames drawn wholly
    // within one half count (the half read before and after them; the
    // display may still show the older of the two): pictures at the pace a
    // loaded machine draws could otherwise find the same half each time.
    // A loaded machine may draw a frame a second: the venom is kept within
    // its last four seconds until both halves were seen.
    const UISystem* ui = UISystem::instance();
    int shown = 0, hidden = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < end && (effect = venomOf(player, venom)) && (shown == 0 || hidden == 0)) {
        if (effect->getTimeLeft() < 2.5f)
            effect->totalTimer.start(4.0f);
        const bool on = ui->isBlinkOn(0.5f);
        const double began = ui->getRunningSeconds();
        frames(2);
        if (ui->isBlinkOn(0.5f) != on || ui->getRunningSeconds() - began >= 0.5)
            continue;
        Picture now;
        ASSERT_TRUE(pictureOfWindow(now));
        const bool drawn = difference(now, steady, box) < difference(now, clean, box);
        shown += on && drawn ? 1 : 0;
        hidden += !on && !drawn ? 1 : 0;
    }
    EXPECT_GT(shown, 0) << "the icon vanished at once";
    EXPECT_GT(hidden, 0) << "the icon never blinked in its last seconds";
}

}  // namespace
