// A skill cast with its hot key, played from outside as a person plays it:
// a new Seer spends a point on the marsh bolt, carries it to the quick-use
// bar's second place, walks out of the town into the wild, rests the pointer
// on a creature (the game draws the attack pointer over it) and presses 2.
// The cast shows in pictures of the display: the power bar drops by the
// bolt's cost after the press. Whether a creature is then seen hurt (its
// health bar, which fades out toward its end and is not always found on
// the ground) or killed (the experience bar moves) is told beside it; the
// player never clicks on a creature, so no blow of its own hurts one. A
// player killed before the cast goes back to the town and out again while
// there is time. The failure message tells the whole story.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/BlackBoxPlayer.h"

namespace {

using quellmoor_test::Bar;
using quellmoor_test::filled;
using quellmoor_test::Glance;
using quellmoor_test::hurtCreatures;
using quellmoor_test::Point;
using quellmoor_test::powerFilled;
using Clock = std::chrono::steady_clock;

class BlackBoxSkillCast : public quellmoor_test::BlackBoxCaster {
protected:
    std::ostringstream story_;
};

TEST_F(BlackBoxSkillCast, TheHotKeyCastsTheBoltOnTheBarAtTheCreatureUnderThePointer)
{
    bool inWorld = false, onBar = false, inWild = false, aimed = false, cast = false, struck = false, died = false;
    int presses = 0;
    const quellmoor_test::ProgramRun run = playInWindow({}, 225, [&] {
        const auto deadline = Clock::now() + std::chrono::seconds(200);
        inWorld = newGameFromMenu("Wren", 1);
        if (!inWorld || !(onBar = boltOnTheBar(story_)))
            return;
        inWild = walkOutOfTown(story_, deadline - std::chrono::seconds(40));
        if (!inWild) {
            tellWhereItStood(story_, "town.xwd");
            return;
        }
        Glance before, window;
        glance(window);
        double health = filled(window, Bar::Health);
        Point way{0.0, -20.0};
        // Presses in a row that took no power, wherever the pointer was: a
        // creature out of the bolt's reach beyond a bank the walk up cannot
        // pass keeps showing the attack pointer from the same place.
        int fruitless = 0;
        // Creatures passed over so: the second sends the player to another
        // wild, as a creature the walks cannot reach does.
        int passedOver = 0;
        // A dead player rises in the town as a person does and goes out
        // again while there is time for a walk out and a search: the world's
        // luck may have put a pack of wisps, which shoot from afar and are
        // hard to point at, by the way out, and they may have moved on.
        auto outAgainAfterDeath = [&] {
            died = true;
            story_ << seconds() << " s: the player died\n";
            if (deadline - Clock::now() < std::chrono::seconds(80) || !returnToTown(story_))
                return false;
            forgetApproach();
            fruitless = 0;
            passedOver = 0;
            forgetPassedOver();
            if (!walkOutOfTown(story_, deadline - std::chrono::seconds(20)))
                return false;
            glance(window);
            health = filled(window, Bar::Health);
            return true;
        };
        while (!cast && Clock::now() < deadline) {
            restPointer();
            if (!glance(before))
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            if (!glance(window))
                continue;
            const double now = filled(window, Bar::Health);
            const bool bitten = now < health - 0.01;
            health = now;
            if (health <= 0.0) {
                if (outAgainAfterDeath())
                    continue;
                break;
            }
            Point at;
            if (!pointAtACreature(before, window, bitten, at)) {
                // None under the pointer: a step toward the nearest on the mini map, or a walk to
                // find one.
                const std::vector<Point> nearBy = creaturesNear(window);
                // How long the looks took tells a slow machine's search from a creature that is not there.
                story_ << seconds() << " s: no attack pointer, health " << health << ", " << nearBy.size()
                       << " on the mini map; " << looks_ << " looks so far, "
                       << (looks_ > 0 ? lookSeconds_ / looks_ : 0.0) << " s each, " << unknownLooks_
                       << " saw no pointer\n";
                approachCreatures(story_, nearBy, way, deadline);
                continue;
            }
            forgetApproach();
            // The pointer rests on the creature: the bar's hot key, again each time the bolt is
            // ready while the attack pointer stays there, and what the display shows after each.
            int volleys = 0;
            bool tookHere = false;
            for (int volley = 0; volley < 4 && !(cast && struck) && Clock::now() < deadline; ++volley) {
                Glance atPress;
                if (!glance(atPress) || pointerAt(atPress, at) != PointerKind::Attack)
                    break;
                aimed = true;
                const double power = powerFilled(atPress), xp = filled(atPress, Bar::Experience);
                xdotool("key 2");
                ++presses;
                double lowest = power;
                bool hurt = false, killed = false, iconShown = false;
                double healthAfter = health;
                // Watched until the power drops (the bolt is ready again about then) or for some seconds.
                const auto watchEnd = Clock::now() + std::chrono::seconds(3);
                while (Clock::now() < watchEnd && lowest >= power - 0.05) {
                    Glance after;
                    if (!glance(after))
                        continue;
                    healthAfter = filled(after, Bar::Health);
                    lowest = std::min(lowest, powerFilled(after));
                    hurt = hurt || !hurtCreatures(after).empty();
                    killed = killed || std::fabs(filled(after, Bar::Experience) - xp) > 0.002;
                    iconShown = iconShown || quellmoor_test::boxChange(atPress, after, statusRowLeft, statusRowTop,
                                                                       statusRowRight, statusRowBottom) > 0.2;
                }
                // The bolt costs about a seventh of a new Seer's power, which refills in some seconds.
                const bool took = lowest < power - 0.05;
                ++volleys;
                tookHere = tookHere || took;
                if (took && !cast)
                    keepPicture("cast.xwd");
                cast = cast || took;
                struck = struck || hurt || killed;
                story_ << seconds() << " s: 2 pressed with the attack pointer at (" << at.x << ", " << at.y
                       << "); power " << power << " -> " << lowest << (hurt ? ", a creature hurt" : "")
                       << (killed ? ", a creature died" : "") << "; health " << health << " -> " << healthAfter
                       << (iconShown ? ", an icon in the status row" : "") << "\n";
                health = healthAfter;
                if (healthAfter <= 0.0)
                    break;
                // The bolt's reuse time runs out before the next press.
                if (took)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            }
            if (health <= 0.0) {
                if (outAgainAfterDeath())
                    continue;
                break;
            }
            fruitless = tookHere ? 0 : fruitless + volleys;
            if (fruitless >= 3) {
                story_ << seconds() << " s: " << fruitless << " presses, the last at (" << at.x << ", " << at.y
                       << "), took no power: another creature, a walk toward the others\n";
                fruitless = 0;
                passOver(at);
                if (++passedOver >= 2 && deadline - Clock::now() > std::chrono::seconds(60)) {
                    story_
                        << seconds()
                        << " s: a second creature the bolt is not cast at; the player leaves this wild for another\n";
                    passedOver = 0;
                    forgetPassedOver();
                    if (leaveForAnotherWild(story_, deadline))
                        way = Point{wayOutward_.x * 20.0, wayOutward_.y * 20.0};
                    continue;
                }
                approachCreatures(story_, creaturesNear(window), way, deadline);
            }
        }
        if (!cast)
            tellWhereItStood(story_, "nocast.xwd");
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(inWorld) << "no game after New game";
    ASSERT_TRUE(onBar) << "the bolt did not go on the bar\n" << story_.str();
    ASSERT_TRUE(inWild) << "the player never got out of the town\n" << story_.str();
    ASSERT_TRUE(aimed) << "the attack pointer showed over no creature in the wild\n" << story_.str();
    // A dead player's presses are refused: a death before the cast is told as such, not as a key that did nothing.
    ASSERT_TRUE(cast) << (died ? "the player was killed before the bolt was cast; " : "")
                      << "2 with the pointer on a creature never took power (" << presses << " presses)\n"
                      << story_.str();
    std::cout << "the bolt cast with its hot key after " << presses << " presses, " << seconds() << " s; "
              << (struck ? "a creature seen hurt or killed" : "no creature seen hurt") << "\n"
              << story_.str();
}

}  // namespace
