/*
 * Checks when using a secret opens a passage to the super-secret level. The fixture places one
 * secret with a player beside it; each test sets the hour, the torches or the level behind the
 * passage and then calls finishUse or canReveal directly. A success shows in three places: two
 * gates in the entity table, a difficulty set for the hidden level and a bit in the player's
 * statistics. The conditions must be in place before the call, which decides at once.
 */
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

class SecretTest : public PassageFixture {
protected:
    std::string extraEntries() const override
    {
        return "TestSecret\n{\n    Type Object\n    ObjectType Secret\n    SecretIndex 1\n}\n"
               "TestTorchRed\n{\n    Base ObjectBaseTorch\n    LightColor \"1 0.2 0.1\"\n}\n"
               "TestTorchBlue\n{\n    Base ObjectBaseTorch\n    LightColor \"0.2 0.3 1\"\n}\n";
    }
    // The base fixture goes first, because the secret and the player are put into the game it
    // builds.
    void SetUp() override
    {
        PassageFixture::SetUp();
        passages.superSecret = 5;
        passages.worldDifficulty = 1;
        secret = place(new Secret, "TestSecret", 1, 40.5f, 40.5f);
        ASSERT_NE(secret, nullptr);
        secret->initForLevel(1);
        player = joinPlayer("ClassWarden", 41.5f, 40.5f);
        ASSERT_NE(player, nullptr);
    }
    Torch* torch(const char* entryName, float x) { return Torch::create(entryName, Position(1, Vector2(x, 44.5f))); }
    // The cast gives null for whatever is not a gate, so the whole table can be scanned.
    int countGates() const
    {
        int count = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            count += Gate::cast(game->getEntityTable().get(i)) ? 1 : 0;
        return count;
    }
    static constexpr double night = 23.0;
    static constexpr double noon = 12.0;

    Secret* secret = nullptr;
    Player* player = nullptr;
};

TEST_F(SecretTest, RevealedAtNightByRedTorchesOncePerPlayer)
{
    ASSERT_NE(torch("TestTorchRed", 44.5f), nullptr);
    game->clock.timeOfDay = noon;
    secret->finishUse(player);
    EXPECT_EQ(countGates(), 0) << "nothing by day";

    game->clock.timeOfDay = night;
    secret->finishUse(player);
    ASSERT_EQ(countGates(), 2);
    EXPECT_EQ(passages.setDifficulties[5], 50) << "25 x (world difficulty + 1)";
    // SecretIndex 1 in the entry selects bit 1 of the statistic.
    EXPECT_EQ((player->getStat(CharacterStat::SpecificSecrets) >> 1) & 1, 1);

    secret->finishUse(player);
    EXPECT_EQ(countGates(), 2) << "a second use after success does nothing";
}

TEST_F(SecretTest, EveryLitTorchNearbyMustBeRed)
{
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        bool unlitSecond;
        bool opens;
    };
    const Case cases[] = {
        {"no torch at all", nullptr, nullptr, false, false},
        {"a blue torch beside the red one", "TestTorchRed", "TestTorchBlue", false, false},
        {"the blue torch is out", "TestTorchRed", "TestTorchBlue", true, true},
        {"only a blue torch", "TestTorchBlue", nullptr, false, false},
    };
    game->clock.timeOfDay = night;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The found bit is cleared because a secret already found stays shut, and the torches go
        // after each case because a lit one left behind would count in the next.
        player->setStat(CharacterStat::SpecificSecrets, 0);
        Array<Torch*> made;
        if (c.first)
            made.push_back(torch(c.first, 44.5f));
        if (c.second)
            made.push_back(torch(c.second, 46.5f));
        if (c.unlitSecond)
            made[1]->setLit(false);
        EXPECT_EQ(secret->canReveal(player), c.opens);
        for (Torch* t : made)
            game->removeEntity(t, true);
    }
}

TEST_F(SecretTest, NoPassageWithoutTheSuperSecretLevel)
{
    ASSERT_NE(torch("TestTorchRed", 44.5f), nullptr);
    game->clock.timeOfDay = night;
    // Red light and night would allow the passage, so the absent level alone stops it.
    passages.superSecret = -1;
    secret->finishUse(player);
    EXPECT_EQ(countGates(), 0);
    EXPECT_EQ(player->getStat(CharacterStat::SpecificSecrets), 0) << "the find is not recorded without a passage";
}

}  // namespace
}  // namespace quellmoor_test
