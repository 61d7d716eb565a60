// A skill point spent and the skill used from the quick-use bar, in the
// window with real input: the skills page opens on its key, the raise button
// spends a point, the skill's icon is carried to the bar's second place, its
// hot key strikes a creature beside the player, and a save and resume keeps
// the level and the bar.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "client/PlayerClient.h"
#include "client/SkillClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/SafePtr.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace {

class SkillBarInWindow : public quellmoor_test::GameInWindowTest {
protected:
    // The bar's place holds the first tree's skill in that place.
    static bool barHolds(int place, int slot)
    {
        int kind = 0, tree = -1, index = -1, unused = -1;
        clientPlayer()->getUseSlotInfo(place, kind, tree, index, unused);
        return kind == 1 && tree == 0 && index == slot;
    }
    static int skillLevel(int slot)
    {
        Skill* skill = serverPlayer()->getSkillAt(0, slot);
        return skill ? serverPlayer()->getStat(CharacterStat(skill->getLevelStatIndex(false))) : -1;
    }
    // The player's status icons other than the lingering hurts a creature's
    // blow may leave (a whelp's bite bleeds), which come and go with the fight
    // whatever the player casts.
    static size_t iconsNotFromBlows()
    {
        static const char* const hurts[] = {"$$EffectBleeding$$",  "$$EffectBurning$$", "$$EffectChilled$$",
                                            "$$EffectPoisoned$$",  "$$EffectShocked$$", "$$EffectDrained$$",
                                            "$$EffectDeepWound$$", "$$EffectStunned$$"};
        size_t count = 0;
        for (StatusEffectClient* effect : clientPlayer()->getStatusEffects()) {
            bool hurt = false;
            for (const char* name : hurts)
                hurt = hurt || effect->getName() == String(name);
            count += hurt ? 0 : 1;
        }
        return count;
    }
};

TEST_F(SkillBarInWindow, ASkillPointSpentPutsTheSkillOnTheBarAndItsHotKeyUsesIt)
{
    start();
    ASSERT_TRUE(newGame("Cleaver")) << "no game after New game";
    Player* player = serverPlayer();
    // The experience of a first fight or two: the axe's sweep wants the second level.
    ASSERT_TRUE(player->levelUp());
    ASSERT_TRUE(framesUntil([] { return clientPlayer()->getStat(CharacterStat::Level) == 2; }, 100));
    const int points = player->getStat(CharacterStat::SkillPointsLeft);
    ASSERT_GT(points, 0) << "no skill point to spend";
    Skill* cleave = player->getSkillAt(0, 1);
    ASSERT_TRUE(cleave && cleave->getDefinition() &&
                cleave->getDefinition() == GameRules::instance()->findSkill("SkillWardenCleave"))
        << "the first tree's second place is not the sweep";
    ASSERT_EQ(skillLevel(1), 0);

    tap(SDL_SCANCODE_K);
    ASSERT_TRUE(framesUntil([] { return menuShown("Skills"); }, 30)) << "K opened no skills page";
    clickWidget("Skills", "Increase1");
    ASSERT_TRUE(framesUntil([] { return skillLevel(1) == 1; }, 60)) << "the raise button raised nothing";
    EXPECT_LT(player->getStat(CharacterStat::SkillPointsLeft), points);

    // The icon carried from the page to the bar's second place.
    clickWidget("Skills", "Skill1");
    ASSERT_NE(UISystem::instance()->getHeldWidget(), nullptr) << "a press on the skill carried nothing";
    clickWidget("GameHud", "UseSlot1");
    ASSERT_TRUE(framesUntil([] { return barHolds(1, 1); }, 30)) << "the bar's second place does not hold the sweep";
    tap(SDL_SCANCODE_K);
    ASSERT_TRUE(framesUntil([] { return !menuShown("Skills"); }, 30));

    Actor* whelp = monsterNear("MonsterFenHoundWhelp", player->position, Vector2(1.2f, 0.0f));
    ASSERT_NE(whelp, nullptr);
    const SafePtr<Entity> alive(whelp);
    const int fullHealth = whelp->health;
    const int number = whelp->entityNumber;
    const SkillClient* sweep = clientPlayer()->getSkillReplica(0, 1);
    ASSERT_NE(sweep, nullptr);
    std::ostringstream story;
    bool struck = false;
    // A swing may miss, so the key is pressed again; each press waits for the
    // sweep to be ready (its reuse time outlasts many frames on a quick
    // machine, and a press before then is only refused).
    for (int attempt = 0; attempt < 6 && !struck; ++attempt) {
        if (!replica(number))
            break;
        // The sweep needs resolve, which fighting builds and which ebbs away
        // outside a fight: on a loaded machine the seconds between presses
        // drain more than a sweep costs, so it is given afresh before each,
        // and the client is let see it.
        player->addPower(100);
        const int resolve = player->getStat(CharacterStat::Power);
        framesUntil(
            [&] {
                return clientPlayer()->getStat(CharacterStat::Power) >= resolve - 5 && !sweep->isUsePending() &&
                       sweep->getReuseRemaining() <= 0.0f;
            },
            600);
        // The pointer rests on the creature until the client has it under the
        // pointer (a loaded machine draws few frames), then the hot key.
        restPointerOn(number);
        const EntityClient* hover = ClientFrontEnd::instance()->getHoverEntity();
        story << "press " << attempt + 1 << ": distance " << (alive.get() ? player->distanceTo(whelp, true) : -1.0f)
              << ", resolve " << player->getStat(CharacterStat::Power) << " (client "
              << clientPlayer()->getStat(CharacterStat::Power) << "), sweep ready in " << sweep->getReuseRemaining()
              << " s, under the pointer " << (hover ? hover->entityNumber : -1) << " (the whelp " << number
              << "), effects";
        for (StatusEffectClient* effect : clientPlayer()->getStatusEffects())
            story << " " << effect->getName().c_str();
        tap(SDL_SCANCODE_2);
        // Whether the client asked (the bar's place waits for an answer), what
        // the server answered, and the creature's health once the blow fell.
        bool asked = sweep->isUsePending(), answered = false;
        struck = framesUntil(
            [&] {
                asked = asked || sweep->isUsePending();
                answered = answered || (asked && !sweep->isUsePending());
                return !alive.get() || whelp->health < fullHealth;
            },
            120);
        const TextMessage* shown = GraphicsSystem::instance()->findTextEvent(int(TextEventKind::Boxed));
        story << "; " << (asked ? "asked" : "not asked") << ", "
              << (answered ? (sweep->getReuseRemaining() > 0.0f ? "used" : "refused") : "no answer")
              << (shown ? ", shown: " : "") << (shown ? shown->text.c_str() : "") << "; whelp health "
              << (alive.get() ? whelp->health : 0) << " of " << fullHealth << "\n";
    }
    EXPECT_TRUE(struck) << "the hot key struck nothing\n" << story.str();
    // The sweep went off, not a plain blow: its reuse time runs.
    EXPECT_TRUE(framesUntil([&] { return sweep->getReuseRemaining() > 0.0f; }, 30)) << "the sweep was not used";

    // Saved, left and resumed: the level and the bar are kept.
    run("saveAndExit");
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 300)) << "no main menu after the save";
    click(Vector2(320.0f, 261.0f));  // "Resume"
    ASSERT_TRUE(framesUntil(inGame, 900)) << "the saved game did not resume";
    frames(10);
    EXPECT_EQ(skillLevel(1), 1);
    EXPECT_TRUE(barHolds(1, 1)) << "the bar lost the sweep";
}

// A Seer saved in the wild by the program, with the marsh bolt on the bar's
// second place: right after Resume the first press of 2 over a creature, held
// for a fifth of a second as a person presses it, casts the bolt (its power
// is paid and both reuse timers run), and a cast puts no
// icon into the row of status effects (a bite's bleeding may, and is not
// counted). The creature is kept stunned while the press is answered: a
// critical bite stuns the player, and a stunned player rightly casts nothing.
TEST_F(SkillBarInWindow, AfterResumeTheFirstPressCastsTheBoltOnTheBar)
{
    const std::filesystem::path user = dataHome_ / "Quellmoor/User";
    std::filesystem::create_directories(user);
    std::filesystem::copy(std::filesystem::path(quellmoor_test::fixturesDir()) / "saves/seer/chars", user / "chars",
                          std::filesystem::copy_options::recursive);
    start();
    run("setUserVar resumeGameChar Player");
    frames(5);
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 300));
    click(Vector2(320.0f, 261.0f));  // "Resume"
    ASSERT_TRUE(framesUntil(inGame, 900)) << "the saved game did not resume";
    frames(10);
    Player* player = serverPlayer();
    int kind = 0, tree = -1, slot = -1, unused = -1;
    clientPlayer()->getUseSlotInfo(1, kind, tree, slot, unused);
    ASSERT_EQ(kind, 1) << "the bar's second place holds no skill";
    Skill* bolt = player->getSkillAt(tree, slot);
    ASSERT_TRUE(bolt && bolt->getDefinition() == GameRules::instance()->findSkill("SkillSeerMarshBolt"));
    const SkillClient* boltReplica = clientPlayer()->getSkillReplica(tree, slot);
    ASSERT_NE(boltReplica, nullptr);
    const size_t icons = iconsNotFromBlows();

    Actor* whelp = monsterNear("MonsterFenHoundWhelp", player->position, Vector2(4.0f, 0.0f));
    ASSERT_NE(whelp, nullptr);
    const auto stunWhelp = [whelp] { whelp->addStatusEffectByName("StatusEffectStunningBlow", whelp, 1); };
    stunWhelp();
    const int number = whelp->entityNumber;
    restPointerOn(number);
    ASSERT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number)) << "the creature is not under the pointer";
    // A bite before the creature was stunned may have stunned the player.
    ASSERT_TRUE(framesUntil(
        [&] {
            stunWhelp();
            return player->canUseSkill(true, false);
        },
        100))
        << "the player stayed stunned";
    const int power = player->getStat(CharacterStat::Power);
    // What a failed cast needs explained: the power each side sees at the
    // press, whether the bar's place asked the server, and what it answered.
    std::ostringstream story;
    story << "at the press: power " << power << " (client " << clientPlayer()->getStat(CharacterStat::Power)
          << "), distance " << player->distanceTo(whelp, true) << ", bolt ready in " << bolt->getReuseRemaining()
          << " s (client " << boltReplica->getReuseRemaining() << " s)";
    // Read every frame from the press on: the reuse time is a second and the
    // power comes back, so a slow frame could pass over either.
    bool asked = false, answered = false, barReused = false, paid = false;
    const auto watch = [&] {
        asked = asked || boltReplica->isUsePending();
        answered = answered || (asked && !boltReplica->isUsePending());
        barReused = barReused || boltReplica->getReuseRemaining() > 0.0f;
        paid = paid || player->getStat(CharacterStat::Power) < power;
        if (bolt->getReuseRemaining() <= 0.0f)
            stunWhelp();
    };
    key(SDL_SCANCODE_2, true);
    const auto held = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    int heldFrames = 0;
    while (std::chrono::steady_clock::now() < held) {
        frame();
        watch();
        ++heldFrames;
    }
    key(SDL_SCANCODE_2, false);
    frame();
    const bool cast = framesUntil(
        [&] {
            watch();
            return bolt->getReuseRemaining() > 0.0f;
        },
        60);
    const TextMessage* said = GraphicsSystem::instance()->findTextEvent(int(TextEventKind::Boxed));
    story << "; held for " << heldFrames << " frames; " << (asked ? "asked" : "not asked") << ", "
          << (answered ? "answered" : "no answer") << (said ? ", shown: " : "") << (said ? said->text.c_str() : "")
          << "; action mode " << clientPlayer()->getActionMode();
    EXPECT_TRUE(cast) << "the server cast no bolt\n" << story.str();
    EXPECT_TRUE(framesUntil(
        [&] {
            watch();
            return barReused;
        },
        30))
        << "the bar shows no reuse time";
    EXPECT_TRUE(paid) << "the bolt took no power";
    frames(10);
    EXPECT_EQ(iconsNotFromBlows(), icons) << "a cast added a status icon";
    const TextMessage* shown = GraphicsSystem::instance()->findTextEvent(int(TextEventKind::Boxed));
    EXPECT_TRUE(!shown || shown->text.find(String("CantUseYet")) < 0) << "the held key was refused";
}

}  // namespace
