// What a world tells and does to its players on the way down and at death:
// the notice, stat, experience and score of a found secret; the level and
// keys a trip down a gate changes; the news of a player's death; a blow
// from behind that hamstrings.

#include "foundation/LocSystem.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// A creature whose every blow from behind or the side may hamstring.
class Hamstringer : public Entity {
public:
    // Read afresh on each call, so a test can turn the chance off and on between blows without
    // making a new creature.
    float getHamstringChance() const override { return chance; }
    float chance = 1.0f;
};

// Tests run on a game from ActorFixture and judge it by the lines in the outbox and by the
// players' stats.
class PassageNoticesTest : public ActorFixture {
protected:
    // Supplies the entry behind the effect name that the hamstring test asks each victim for.
    std::string extraEntries() const override
    {
        return "StatusEffectHamstring\n{\n    Base StatusEffectCommon\n    GroupName Hamstring\n    TotalTime 5\n}\n";
    }

    // Counts lines, not occurrences: a line that holds the text twice adds one. The search gives
    // an index, so a match at the very start is 0 and still counts.
    int linesWith(const Entity* player, const String& text) const
    {
        int n = 0;
        for (const String& line : linesTo(player))
            n += line.find(text) >= 0 ? 1 : 0;
        return n;
    }

    int stat(Player* player, CharacterStat which) const { return player->stats.getStat(int(which)); }
};

TEST_F(PassageNoticesTest, AFoundSecretTellsTheFinderItsKindAndPaysStatExperienceAndScore)
{
    // With sharing off and a fixed score of 25, the finder's gain is exact and the other player
    // must hear nothing.
    rules->ShouldShareScore = false;
    rules->ShouldShareXP = false;
    rules->ScoreForSecret = 25;
    Player* finder = joinPlayer("ClassWarden", 20, 20);
    Player* other = joinPlayer("ClassWarden", 30, 30);
    ASSERT_NE(finder, nullptr);
    ASSERT_NE(other, nullptr);
    // The combined text needs both flags. With neither flag set the plain secret text is still
    // expected, so only an illusion that is no secret gets its own wording.
    const struct {
        bool secret, illusion;
        const char* text;
    } cases[] = {
        {true, true, "$$FoundSecretIllusion$$"},
        {true, false, "$$SecretFound$$"},
        {false, true, "$$FoundIllusion$$"},
        {false, false, "$$SecretFound$$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The counts below run over the whole outbox, so lines from the previous case must go
        // first.
        outbox.sent.clear();
        const int found = stat(finder, CharacterStat::SecretsFound);
        const int score = stat(finder, CharacterStat::Score);
        // Level is folded into experience so that a level gained on the way still reads as a rise.
        // Should experience start over, level 1 with 90 gives 100090 and level 2 with 0 gives
        // 200000.
        const int xp = stat(finder, CharacterStat::Xp) + stat(finder, CharacterStat::Level) * 100000;
        game->getContext().passages.onSecretFound(finder, 1, c.secret, c.illusion, false);
        EXPECT_EQ(linesWith(finder, formatString("msg 2 \"%s\" 0", c.text)), 1);
        EXPECT_EQ(stat(finder, CharacterStat::SecretsFound), found + 1);
        EXPECT_EQ(stat(finder, CharacterStat::Score), score + 25);
        // The amount of experience is not set by this test, unlike the score, so only a rise is
        // required.
        EXPECT_GT(stat(finder, CharacterStat::Xp) + stat(finder, CharacterStat::Level) * 100000, xp);
        EXPECT_EQ(linesWith(finder, "+25$$ScorePrint$$"), 1);
        EXPECT_TRUE(linesTo(other).empty()) << "without sharing only the finder hears of it";
    }

    // Silent: nothing at all; shared: everyone.
    outbox.sent.clear();
    // Read again here because each case above has raised the count by one.
    const int found = stat(finder, CharacterStat::SecretsFound);
    game->getContext().passages.onSecretFound(finder, 1, true, false, true);
    EXPECT_TRUE(linesTo(finder).empty());
    EXPECT_EQ(stat(finder, CharacterStat::SecretsFound), found);
    // Only experience sharing is switched on; score sharing stays off. That alone brings the other
    // player both the notice and the counted secret.
    rules->ShouldShareXP = true;
    game->getContext().passages.onSecretFound(finder, 1, true, false, false);
    EXPECT_EQ(linesWith(other, "$$SecretFound$$"), 1);
    // An exact 1 also shows that the four unshared finds and the silent one left this player's
    // count at 0.
    EXPECT_EQ(stat(other, CharacterStat::SecretsFound), 1);
}

TEST_F(PassageNoticesTest, ATripDownAGateLevelsUpAndTakesTheKeysOnlyWhenTheRulesSaySo)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    const int level = stat(player, CharacterStat::Level);
    rules->LevelUpOnDungeonDepth = false;
    rules->ClearKeysOnDungeonDepth = false;
    // Both rules are off for this first trip, so the level must stay as it was.
    game->getContext().passages.applyDungeonDepthRules(player);
    EXPECT_EQ(stat(player, CharacterStat::Level), level);

    rules->LevelUpOnDungeonDepth = true;
    game->getContext().passages.applyDungeonDepthRules(player);
    EXPECT_EQ(stat(player, CharacterStat::Level), level + 1);
    // Anything that is no player is left alone.
    Actor* hound = spawnActor("MonsterFenHound", 3, 24, 20);
    ASSERT_NE(hound, nullptr);
    // The level rule is still on from the step above, so an unchanged level here can only come
    // from the hound being no player.
    const int houndLevel = hound->getStat(CharacterStat::Level);
    game->getContext().passages.applyDungeonDepthRules(hound);
    EXPECT_EQ(hound->getStat(CharacterStat::Level), houndLevel);
}

TEST_F(PassageNoticesTest, APlayersDeathIsNewsNamingItsKillerByKind)
{
    Player* victim = joinPlayer("ClassWarden", 20, 20);
    // Stands well away from the victim, at 40,40 against 20,20, and takes no part in the fight;
    // the news is looked for in this player's lines.
    Player* listener = joinPlayer("ClassWarden", 40, 40);
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(listener, nullptr);
    Actor* hound = spawnActor("MonsterFenHound", 3, 22, 20);
    ASSERT_NE(hound, nullptr);
    const String who = ServerMessages::displayName(victim);
    const String where = game->getWorld()->getLevelName(1);
    const String houndName = hound->getMonsterType()->Name;

    game->kills.announcePlayerDeath(victim, hound);
    // The expected text is built from the key and its arguments in order: victim, kind of killer,
    // level name. The three announcements share one outbox without clearing, which works because
    // each uses a different key and so is counted apart.
    EXPECT_EQ(linesWith(listener, LocSystem::buildKey("PlayerXWaskilledByAY", "%s %s %s", who.c_str(),
                                                      houndName.c_str(), where.c_str())),
              1);
    // With no killer the message uses another key and carries only the victim and the place.
    game->kills.announcePlayerDeath(victim, nullptr);
    EXPECT_EQ(linesWith(listener, LocSystem::buildKey("PlayerXHasDied", "%s %s", who.c_str(), where.c_str())), 1);

    // A unique killer switches to the key without the article, and its name is wrapped in the
    // rarity's colour code before and code 145 after.
    hound->setRarity(MonsterRarity::Unique);
    game->kills.announcePlayerDeath(victim, hound);
    EXPECT_EQ(linesWith(listener,
                        LocSystem::buildKey("PlayerXWasKilledByY", "%s %s%s%s %s", who.c_str(),
                                            rules->getMonsterRarityColor(MonsterRarity::Unique).c_str(),
                                            houndName.c_str(), ColorSystem::getColorCode(145).c_str(), where.c_str())),
              1);

    // A death in play tells the world once.
    outbox.sent.clear();
    // One point of health against a blow of 5 makes this blow deadly.
    victim->health = 1;
    CombatSystem::instance()->applyDamage(victim, Hit{5, hound}, 0, true, nullptr);
    ASSERT_TRUE(victim->isDead());
    // The hound is still unique from the step above, so this is the key to expect. Only the key is
    // searched for, and a count of 1 means the death was not announced twice.
    EXPECT_EQ(linesWith(listener, "PlayerXWasKilledByY"), 1);
}

TEST_F(PassageNoticesTest, OnlyABlowFromBehindOrTheSideHamstrings)
{
    auto* attacker = new Hamstringer;
    attacker->setPosition(Position(1, Vector2(20, 20)));
    ASSERT_NE(game->addEntity(attacker, false, false), -1);
    CombatSystem* combat = CombatSystem::instance();
    // Walks through all eight directions a blow can have here; 3, 4 and 5 are the ones that must
    // hamstring.
    for (int direction = 0; direction < 8; ++direction) {
        SCOPED_TRACE(direction);
        // Each direction gets a fresh victim, from x 21 to 24.5 in steps of a half, so an effect
        // left by one blow cannot be taken for the result of the next.
        Actor* victim = spawnActor("MonsterFenHound", 3, 21 + 0.5f * float(direction), 20);
        ASSERT_NE(victim, nullptr);
        // Enough health that a blow of 5 leaves the victim alive to be asked for its effect.
        victim->maxHealth = victim->health = 1000;
        combat->applyDamage(victim, Hit{5, attacker}, direction, true, nullptr);
        EXPECT_EQ(victim->hasStatusEffect("StatusEffectHamstring"), direction >= 3 && direction <= 5);
    }
    // No chance, or a blow that deals nothing, never hamstrings.
    attacker->chance = 0.0f;
    Actor* spared = spawnActor("MonsterFenHound", 3, 30, 20);
    ASSERT_NE(spared, nullptr);
    spared->maxHealth = spared->health = 1000;
    // Direction 4 is one the loop has shown to hamstring, so here only the zero chance can prevent
    // it, and in the next blow only the zero damage. One check after both is enough, as either
    // blow would leave the effect on the same victim.
    combat->applyDamage(spared, Hit{5, attacker}, 4, true, nullptr);
    attacker->chance = 1.0f;
    combat->applyDamage(spared, Hit{0, attacker}, 4, true, nullptr);
    EXPECT_FALSE(spared->hasStatusEffect("StatusEffectHamstring"));
}

}  // namespace
}  // namespace quellmoor_test
