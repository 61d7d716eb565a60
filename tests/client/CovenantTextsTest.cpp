// What a player reads of the covenants, in a game of one process with the
// player's covenant: the widget texts of a covenant (names, ranks, taxes,
// relations, raids), of the covenant in conversation (rumours), of the way
// to winning and of a recruit's skills; the names of the gates under the
// pointer; and the covenant gate's marker on the world map.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "tests/client/LocalSession.h"
#include "ui/UIWidget.h"
#include "ui/WorldMap.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Checks the texts a player reads about covenants by writing state straight into the client's
// replicas and comparing the string that a widget or a gate then returns. Setup starts a local
// session, plays frames until the player is in the game, and keeps the game client, the player's
// covenant and the number of covenants for the tests. The tests rely on the order of that list:
// low indices are other covenants, and count - 1 is the player's own. Many expected strings are
// built with the same localisation keys and name lookups as the client uses, so they hold whatever
// language texts are loaded. Teardown stops the session before it deletes the temporary user
// folder.
class CovenantTextsTest : public ::testing::Test, protected LocalSession {
protected:
    // A failed ASSERT here ends the setup, and gtest then skips the test body but still runs
    // TearDown, so TearDown has to cope with a setup that stopped halfway.
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 17u;
        // Neighbouring string literals are joined into one text, so each piece has to close its
        // own block and end with a newline before the next definition begins.
        setup.extraText = "ObjectCovenantStash\n{\n    Base ObjectPlayerStash\n    PlayerStash 0\n}\n"
                          "ObjectBookshelf\n{\n    Base ObjectPlayerStash\n    PlayerStash 0\n}\n"
                          "ObjectLifestone\n{\n    Type Object\n    Solid 1\n}\n"
                          "Bag1\n{\n    Base BagSatchel\n}\n";
        ASSERT_EQ(startSession(setup, "Tamsin"), std::vector<std::string>());
        // Switched on before loadGame() and startLocalGame(), so that the game is loaded and
        // started with covenants in use.
        GameRules::instance()->UsingCovenants = true;
        // mkdtemp() writes the unique ending over the six X characters in place, so this has to be
        // a writable array and not a pointer to a literal.
        char pattern[] = "/tmp/quellmoor-user-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
        std::filesystem::create_directories(folder / "chars");
        UserVarSystemBase::instance()->setString("CovenantName", "Oakhold");
        ASSERT_TRUE(client->loadGame(false));
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame(60, 0.05f, false));
        game = GameClient::instance();
        own = client->getPlayerCovenant();
        ASSERT_NE(own, nullptr);
        count = game->getCovenantCount();
        // With the least number allowed, 3, indices 0 and 1 are other covenants and 2 is the
        // player's own, which is enough for the tests that use 0 and 1 as two different rivals.
        ASSERT_GE(count, 3) << "two covenants beside the player's";
        // covenant() dereferences its result without a check, so a missing replica has to stop the
        // test here.
        for (int k = 0; k < count; ++k)
            ASSERT_NE(game->getCovenant(k, false), nullptr) << k;
        ASSERT_EQ(own->index, count - 1) << "the player's covenant stands last";
    }

    void TearDown() override
    {
        stopSession();
        // This form of remove_all() reports an error through its argument instead of throwing, so
        // a folder that can't be deleted doesn't fail the test. If setup stopped before folder was
        // set, the path is empty and names nothing.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Gives a reference to the replica in the client's own list, so what a test writes through it
    // is what the widgets read next. The index must be within 0 to count - 1.
    CovenantClient& covenant(int k) { return *game->getCovenant(k, false); }

    // A widget naming covenant k of the list.
    std::string text(UITextSource source, int k, int value = -1, UIEntity type = UIEntity::EnemyCovenant)
    {
        // A new widget for each read, so no entity type or index is left from an earlier one. The
        // index picks the covenant, while value is handed on apart from it: text(RumorText, 0, 2)
        // asks for rumour value 2, not for covenant 2.
        UIWidget widget;
        widget.setEntityType(type);
        widget.setEntityIndex(k);
        return widget.getTextSourceText(source, value, "").c_str();
    }

    // The display name with its colour, as it stands inside longer texts. It is read again at each
    // call, so a name changed by a test shows up in the expected string too.
    static std::string named(GameClient* game, int k) { return game->getCovenantName(k).c_str(); }

    std::filesystem::path folder;
    GameClient* game = nullptr;
    PlayerCovenantClient* own = nullptr;
    // Taken once in SetUp; count - 1 stands for the player's covenant throughout the tests.
    int count = 0;
};

TEST_F(CovenantTextsTest, ACovenantsNamesRanksAndTaxes)
{
    covenant(0).name = "Ravens of Osk";
    const std::string colored = named(game, 0);
    EXPECT_NE(colored.find("Ravens of Osk"), std::string::npos) << colored;
    EXPECT_NE(colored, "Ravens of Osk") << "the display name carries the covenant's colour";

    // Influence and strength order the list, the largest first.
    for (int k = 0; k < count; ++k) {
        // Every power is cleared before influence is set, so whatever the loaded game gave the
        // covenants can't disturb the order.
        for (int p = 0; p < covenantPowerCount; ++p)
            covenant(k).setPower(CovenantPower(p), 0);
        covenant(k).setPower(CovenantPower::Influence, 10 * (k + 1));
    }
    // Lifts covenant 0 from last to first. With 5 covenants the loop gave 10, 20, 30, 40 and 50,
    // and this makes the first one 125, so the places are: covenant 0 first, the last covenant
    // second, and covenant 1 with its 20 at the bottom, place 5. It stays on top as long as there
    // are fewer than 20 covenants.
    covenant(0).setPower(CovenantPower::Influence, 5 * count + 100);
    // The expected strings are worked out here, after the name and the influences have been set.
    // The plain name comes wrapped in $$ marks, while the coloured sources give the game's own
    // display names unchanged.
    const struct {
        UITextSource source;
        int k;
        std::string expected;
    } rows[] = {
        {UITextSource::CovenantName, 0, "$$Ravens of Osk$$"},
        {UITextSource::CovenantShortName, 0, covenant(0).getShortName().c_str()},
        {UITextSource::ColoredCovenantName, 0, colored},
        {UITextSource::ColoredCovenantShortName, 1, game->getCovenantShortName(1).c_str()},
        {UITextSource::CovenantInfluenceRank, 0, "$$InfluenceAbrev$$: #1"},
        {UITextSource::CovenantInfluenceRank, count - 1, "$$InfluenceAbrev$$: #2"},
        {UITextSource::CovenantInfluenceRank, 1, "$$InfluenceAbrev$$: #" + std::to_string(count)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(text(row.source, row.k), row.expected) << int(row.source) << " of " << row.k;
    // The player's own widgets name its covenant's replica at the end of the list.
    EXPECT_EQ(text(UITextSource::ColoredCovenantShortName, 0, -1, UIEntity::PlayerCovenant),
              std::string(game->getCovenantShortName(count - 1).c_str()));
    // getStrengthRank() counts from 0 and the text from 1, hence the + 1.
    EXPECT_EQ(text(UITextSource::CovenantPowerRank, 0),
              "$$PowerAbrev$$: #" + std::to_string(game->getStrengthRank(0) + 1));
    EXPECT_EQ(game->getTopInfluenceCovenantIndex(), 0);

    // Taxes: the base taxes of its influence less the guards; trade routes add their lines.
    CovenantClient& c = covenant(1);
    // Clears the route to every covenant in the list, so a route left from loading can't add a
    // line to the text or money to the sum.
    for (int i = 0; i < count; ++i)
        c.setTradeRoute(i, TradeRoute::None);
    c.setStat(CovenantStat::GuardCosts, 0);
    // Read once and used for all the sums below, which works because only routes and guard costs
    // change from here on, not influence.
    const int base = c.getBaseTaxes();
    EXPECT_EQ(text(UITextSource::CovenantTaxesVerbose, 1),
              "$$BaseTaxes$$: " + std::to_string(base) + "\n$$NoTradeRoutes$$\n$$GuardCosts$$: 0\n");
    // Guard costs are stored as a positive number and shown as a loss: 7 reads as -7, while the 0
    // above reads without a sign. The total is base + route - 7, so a base of 50 and a route of 10
    // would give 53.
    c.setStat(CovenantStat::GuardCosts, 7);
    c.setTradeRoute(2, TradeRoute::Small, game->getGameTime());
    // The income is asked of the covenant instead of being written as a number, so this checks how
    // the text and the sum are put together and not the income formula.
    const int route = c.getTradeRouteIncome(2);
    EXPECT_EQ(text(UITextSource::CovenantTaxesVerbose, 1), "$$BaseTaxes$$: " + std::to_string(base) +
                                                               "\n$$TradeWith$$ " + named(game, 2) + ": " +
                                                               std::to_string(route) + "\n$$GuardCosts$$: -7\n");
    EXPECT_EQ(text(UITextSource::CovenantTaxes, 1), "$$TaxesAbrev$$: " + std::to_string(base + route - 7));
    EXPECT_EQ(text(UITextSource::CovenantTaxesSimple, 1), std::to_string(base + route - 7) + " $$Taxes$$");

    // A widget that names no covenant, or one past the list, reads nothing.
    for (UITextSource s : {UITextSource::CovenantName, UITextSource::CovenantTaxes, UITextSource::CovenantPowerRank}) {
        // The index is 0, a valid covenant, but the entity type is Selected, which names no
        // covenant here, so the type alone makes the text empty.
        EXPECT_EQ(text(s, 0, -1, UIEntity::Selected), "") << int(s);
        if (s != UITextSource::CovenantPowerRank) {
            EXPECT_EQ(text(s, count + 3), "") << int(s);
        }
    }
}

// The leaders and places are read without building a ranking: they agree
// with the full ranking, the earlier of equals first.
TEST_F(CovenantTextsTest, PlacesAndLeadersAgreeWithTheRanking)
{
    // Holds ties on purpose. With 5 covenants the values are 5, 9, 9, 0 and 5, which ranks them 1,
    // 2, 0, 4, 3: of equal values the lower index comes first. Covenant 1 is the first with a 9
    // for any count, so the check for the leader holds for all sizes.
    const int influences[] = {5, 9, 9, 0, 5, 9};
    for (int k = 0; k < count; ++k)
        covenant(k).setPower(CovenantPower::Influence, influences[k % 6]);
    const Array<int> byInfluence = game->rankCovenantsByInfluence();
    const Array<int> byStrength = game->rankCovenantsByStrength();
    ASSERT_EQ(byInfluence.count(), count);
    EXPECT_EQ(byInfluence[0], 1);
    EXPECT_EQ(game->getTopInfluenceCovenantIndex(), byInfluence[0]);
    EXPECT_EQ(game->getTopCovenantIndex(), byStrength[0]);
    // Goes from place to index and back again, so each covenant must have exactly the place that
    // the full ranking gives it, ties included.
    for (int place = 0; place < count; ++place) {
        EXPECT_EQ(game->getInfluenceRank(byInfluence[size_t(place)]), place);
        EXPECT_EQ(game->getStrengthRank(byStrength[size_t(place)]), place);
        EXPECT_EQ(game->getCovenantAtStrengthRank(place), byStrength[size_t(place)]);
    }
    // The two values just outside the list. Both lookups answer -1 for them, so a caller has to
    // test the result before using it as an index.
    for (const int outside : {-1, count}) {
        EXPECT_EQ(game->getInfluenceRank(outside), -1);
        EXPECT_EQ(game->getCovenantAtStrengthRank(outside), -1);
    }
}

TEST_F(CovenantTextsTest, RelationsAndRaidsLeaveOutTheFallenAndThePlayersOwn)
{
    CovenantClient& a = covenant(0);
    // The relation with the player's covenant heads the text and carries the maximum; those with
    // the other covenants follow as indented lines in index order.
    a.setRelation(count - 1, 62.5f);
    a.setRelation(1, 20.0f);
    std::string expected = "$$RelationWith$$ " + std::string(own->getName().c_str()) + " 62.5 (max 100.0)\n";
    // Starts at 1 because covenant 0 is the one described, and stops before count - 1 because the
    // player's covenant already has the first line. With 5 covenants j is 1, 2 and 3.
    for (int j = 1; j < count - 1; ++j)
        expected += "  $$ShortRelationWith$$ " + named(game, j) + " " +
                    (j == 1 ? std::string("20.0") : formatString("%.1f", double(a.getRelation(j))).c_str()) + "\n";
    EXPECT_EQ(text(UITextSource::RelationWithPlayerCovenant, 0), expected);

    // A fallen covenant is left out of the lines, and has none of its own.
    covenant(1).destroyed = true;
    EXPECT_EQ(text(UITextSource::RelationWithPlayerCovenant, 0).find(named(game, 1)), std::string::npos);
    EXPECT_EQ(text(UITextSource::RelationWithPlayerCovenant, 1), "");
    EXPECT_EQ(text(UITextSource::RelationWithPlayerCovenant, count - 1), "") << "the player's own covenant";

    // The covenant raiding it is named.
    EXPECT_EQ(text(UITextSource::RaidingCovenant, 0), "");
    // raidTarget holds the index of the covenant being raided, so this makes the player's covenant
    // the raider of covenant 0. Until then covenant 0 has no raider and its text is empty.
    covenant(count - 1).raidTarget = 0;
    EXPECT_EQ(text(UITextSource::RaidingCovenant, 0),
              std::string(LocSystem::buildKey("RaidingCovenant", "%s", named(game, count - 1).c_str()).c_str()));
}

TEST_F(CovenantTextsTest, TheCovenantInConversationAndItsRumours)
{
    for (UITextSource s : {UITextSource::CovenantHas, UITextSource::CovenantOffers, UITextSource::RumorText})
        EXPECT_EQ(text(s, 0, 0), "") << "no covenant in conversation: " << int(s);
    // From here on these sources read covenant 1, although text() still passes index 0: the
    // covenant comes from the conversation and not from the widget's index.
    game->setSelectedCovenant(1);
    EXPECT_EQ(text(UITextSource::CovenantHas, 0),
              std::string(LocSystem::buildKey("XCovenantHas", "%s", named(game, 1).c_str()).c_str()));
    EXPECT_EQ(text(UITextSource::CovenantOffers, 0),
              std::string(LocSystem::buildKey("XCovenantOffers", "%s", named(game, 1).c_str()).c_str()));

    // The level is fixed because the price of a rumour depends on it; the same 3 goes into
    // getRumorCost() below.
    covenant(1).level = 3;
    const int cost = GameRules::instance()->getRumorCost(RumorPlanning::WellCrafted, 3);
    // The cost has to be above 0, or cost - 1 further down would no longer mean a purse that is
    // just too small.
    ASSERT_GT(cost, 0);
    // Exactly the price is enough: the colour argument of the cost line is then empty. Value 2
    // stands for the WellCrafted rumour, and its text key carries the number one higher,
    // RumorText3.
    own->setStat(CovenantStat::Money, cost);
    EXPECT_EQ(text(UITextSource::RumorText, 0, 2),
              "$$RumorText3$$" + std::string(LocSystem::buildKey("RumorCost", "%s%d", "", cost).c_str()));
    // One coin short, and the same line is built with the red colour code in front of the cost.
    own->setStat(CovenantStat::Money, cost - 1);
    const std::string red = ColorSystem::getColorCode(ColorType::Red).c_str();
    EXPECT_EQ(text(UITextSource::RumorText, 0, 2),
              "$$RumorText3$$" + std::string(LocSystem::buildKey("RumorCost", "%s%d", red.c_str(), cost).c_str()));
    // 3 and -1 lie outside the values that have a rumour and read as empty text.
    EXPECT_EQ(text(UITextSource::RumorText, 0, 3), "");
    EXPECT_EQ(text(UITextSource::RumorText, 0, -1), "");
}

TEST_F(CovenantTextsTest, TheWayToWinningCountsTheFallenTheAlliesAndTheRest)
{
    // Puts all the other covenants into the same state, alive and at peace, so the numbers below
    // follow from count alone.
    for (int k = 0; k < count - 1; ++k) {
        covenant(k).destroyed = false;
        own->setTreaty(k, CovenantTreaty::Peace);
    }
    auto key = [](const char* name, int n) { return std::string(LocSystem::buildKey(name, "%d", n).c_str()); };
    // SetUp makes sure of at least 3 covenants, so this is 2 or more.
    const int others = count - 1;
    EXPECT_EQ(text(UITextSource::MilitaryWinProgress, 0), "$$WinProgressStart$$" + key("WinProgressDestroyed", 0));
    EXPECT_EQ(text(UITextSource::MilitaryWinRemaining, 0),
              "$$ForMilitaryWin$$" +
                  (others == 1 ? key("WinRemainingOneDestroy", 1) : key("WinRemainingDestroy", others)));

    // One covenant falls and another becomes an ally. With 5 covenants others is 4 and left is 3,
    // and as the ally needn't be destroyed, left - 1 = 2 remain to be destroyed for the alliance
    // win.
    covenant(0).destroyed = true;
    own->setTreaty(1, CovenantTreaty::Alliance);
    const int left = others - 1;  // live covenants beside the player's
    const std::string destroyed = "$$WinProgressStart$$" + key("WinProgressOneDestroyed", 1);
    // The progress texts build on one another: the alliance text is the military one with a
    // separator and the allies added, and the diplomatic text adds the rank to that.
    const std::string allied = destroyed + "$$WinProgressSeperator$$" + key("WinProgressOneAlliance", 1);
    EXPECT_EQ(text(UITextSource::MilitaryWinProgress, 0), destroyed);
    EXPECT_EQ(text(UITextSource::AllianceWinProgress, 0), allied);
    // Exactly one has a key of its own for the singular, here reached with 4 covenants: others 3,
    // left 2, one to destroy.
    const std::string toDestroy = left - 1 == 1 ? key("WinRemainingOneDestroyAlly", 1)
                                                : key("WinRemainingDestroyAlly", left - 1);
    EXPECT_EQ(text(UITextSource::AllianceWinRemaining, 0), "$$ForAllianceWin$$" + toDestroy);

    // The strength rank: first, or behind another with "WinRemainingRank" still to do.
    for (int k = 0; k < count; ++k)
        for (int p = 0; p < covenantPowerCount; ++p)
            covenant(k).setPower(CovenantPower(p), k == count - 1 ? 100 : 1);
    // Place 0 here is the 1 in the WinProgressRank text below.
    ASSERT_EQ(game->getStrengthRank(count - 1), 0);
    const std::string first = LocSystem::instance() ? LocSystem::instance()->getRankEnding(1).c_str() : "";
    EXPECT_EQ(text(UITextSource::DiplomaticWinProgress, 0),
              allied + "$$WinProgressSeperator$$" +
                  std::string(LocSystem::buildKey("WinProgressRank", "%d%s", 1, first.c_str()).c_str()));
    EXPECT_EQ(text(UITextSource::DiplomaticWinRemaining, 0), "$$ForDiplomaticWin$$" + toDestroy);
    // One power raised to 1000 is enough to lift covenant 1 over the player's covenant, which has
    // 100 in each. The remaining text then gains the line about the rank.
    covenant(1).setPower(CovenantPower::Influence, 1000);
    EXPECT_EQ(text(UITextSource::DiplomaticWinRemaining, 0),
              "$$ForDiplomaticWin$$" + toDestroy + "$$WinRemainingRank$$");
}

TEST_F(CovenantTextsTest, ARecruitsSkillsByTheirBaseNames)
{
    EntityClient* self = game->getLocalPlayer();
    ASSERT_NE(self, nullptr);
    const std::string skills = "TestSkillA\n{\n    Type Skill\n    BaseName \"Quick Step\"\n}\n"
                               "TestSkillB\n{\n    Type Skill\n    BaseName \"Iron Hide\"\n}\n";
    // The skills are added to the running database under a name of their own, and only then looked
    // up, since their ids are known once they are loaded.
    Database::instance()->loadSubDatabaseText("recruitskills.gdb", 97, -1, skills.data(), int(skills.size()));
    const int a = Database::instance()->getEntry("TestSkillA")->getId();
    const int b = Database::instance()->getEntry("TestSkillB")->getId();
    // The covenant's candidate recruit stands for the selected entity.
    own->potentialRecruit->entityNumber = self->entityNumber;
    // -5 is the id of no skill. It stands between the two real ones to show that it is passed over
    // without an empty line and without ending the list.
    own->potentialRecruit->skills = Array<int>({a, -5, b});
    // The recruit's entity number and the selected target have to name the same entity, or the
    // text stays empty.
    client->getPlayer()->selectedTarget = self;
    EXPECT_EQ(text(UITextSource::RecruitSkills, 0, -1, UIEntity::SelectedRecruit), "Quick Step\nIron Hide\n");
    EXPECT_EQ(text(UITextSource::RecruitSkills, 0, -1, UIEntity::Selected), "") << "only for the selected recruit";
    // With -1 the candidate no longer matches the selected entity, although its skills are still
    // set.
    own->potentialRecruit->entityNumber = -1;
    EXPECT_EQ(text(UITextSource::RecruitSkills, 0, -1, UIEntity::SelectedRecruit), "");
}

TEST_F(CovenantTextsTest, GatesAreNamedByCovenantTownAndLevelAndTheCovenantGateIsOnTheMap)
{
    // The local player takes its covenant from its entity as the frames go.
    for (int i = 0; i < 40 && client->getPlayer()->covenantId != own->index; ++i)
        frame();
    // The loop above also ends when its 40 frames are used up, so whether the covenant arrived has
    // to be checked here.
    ASSERT_EQ(client->getPlayer()->covenantId, own->index);
    EntityClient* covenantGate = nullptr;
    EntityClient* townGate = nullptr;
    EntityClient* levelGate = nullptr;
    // Goes through every entity slot, and an empty one gives null. The player's own covenant is
    // tested first, so its gate is never taken for one of the other two kinds. Where several gates
    // fit, the last one found is kept.
    for (int i = 0; i < GameClient::maxEntities; ++i) {
        EntityClient* e = game->getEntity(i);
        if (!e || !e->isGate)
            continue;
        if (e->isInPlayersCovenant())
            covenantGate = e;
        else if (e->isTownGate)
            townGate = e;
        else if (e->covenantId == -1)
            levelGate = e;
    }
    ASSERT_NE(covenantGate, nullptr) << "the player's covenant has its gate in town";
    EXPECT_EQ(std::string(covenantGate->getHoverText(true, true, true, false).c_str()), "$$CovenantGate$$");
    // A gate of no covenant: the level it leads to, or the level it stands on.
    EntityClient* gate = levelGate ? levelGate : townGate;
    // Whichever gate was found is turned into each further kind by writing its fields, so one
    // entity serves all the cases below.
    ASSERT_NE(gate, nullptr);
    gate->isTownGate = false;
    gate->covenantId = -1;
    const World* world = World::instance();
    ASSERT_GE(world->getLevelCount(), 2);
    const int here = gate->position.level;
    // Some level other than the gate's own: 1 when it stands on level 0, else 0. The check for two
    // levels above makes sure that it exists.
    const int there = here == 0 ? 1 : 0;
    gate->gateDestination = Position(there, Vector2(8.0f, 8.0f));
    EXPECT_EQ(std::string(gate->getHoverText(true, true, true, false).c_str()),
              std::string(LocSystem::buildKey("GateXToY", "%s %s", world->getLevelName(here).c_str(),
                                              world->getLevelName(there).c_str())
                              .c_str()));
    // Level -1 means that no destination is known, so the text falls back to the level where the
    // gate stands.
    gate->gateDestination = Position(-1, Vector2());
    EXPECT_EQ(std::string(gate->getHoverText(true, true, true, false).c_str()),
              std::string((world->getLevelName(here) + " $$Gate$$").c_str()));
    // A town gate says so, and what it does unless the text is short.
    gate->isTownGate = true;
    EXPECT_EQ(std::string(gate->getHoverText(true, true, true, false).c_str()), "$$TownGate$$");
    // rfind() with position 0 can match only at the very start, so a result of 0 means that the
    // text begins with these lines; more may follow them.
    EXPECT_EQ(
        std::string(gate->getHoverText(false, true, true, false).c_str()).rfind("$$TownGate$$\n$$TownGateDesc$$", 0),
        0u);
    // Taken back before the gate gets a covenant, so that the next text comes from covenantId
    // alone.
    gate->isTownGate = false;
    // Another covenant's gate leads to it.
    gate->covenantId = 0;
    EXPECT_EQ(std::string(gate->getHoverText(true, true, true, false).c_str()), "$$GateTo$$ " + named(game, 0));

    // The world map marks the covenant's gate where it stands, bigger while a destination is picked.
    Array<MapBlip> marks;
    WorldMap::addCovenantGateBlip(false, marks);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].position.level, covenantGate->position.level);
    EXPECT_EQ(marks[0].position.x, covenantGate->position.x);
    EXPECT_EQ(marks[0].position.y, covenantGate->position.y);
    EXPECT_EQ(marks[0].kind, MapBlipKind::TownGate);
    EXPECT_EQ(marks[0].size, 8.0f);
    EXPECT_EQ(std::string(marks[0].text.c_str()), "$$CovenantGate$$");
    EXPECT_EQ(marks[0].index, -1) << "the marker sends no gate request";
    // The call adds to the list and doesn't clear it, so the bigger marker comes second and the
    // first one stays.
    WorldMap::addCovenantGateBlip(true, marks);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].size, 12.0f);
    // Taking the covenant from the gate leaves none for the map to find. This comes last because
    // the checks above need the gate in the covenant.
    covenantGate->covenantId = -1;
    marks.clear();
    WorldMap::addCovenantGateBlip(false, marks);
    EXPECT_TRUE(marks.empty()) << "no marker while the client knows no gate of the covenant";
}

}  // namespace
}  // namespace quellmoor_test
