// A new character, as a new game makes it, against the creatures of the wild
// levels next to the town, as the spawner makes them there: one at a time
// it must win with health to spare, and two at once it must be able to win.
// The fights print a table of both sides' figures, so that a change of the
// content's numbers can be judged against what the fights came to.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "rules/MonsterArchetype.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {

namespace {

// The figures of one side of a fight.
struct Side {
    int level = 0, maxHealth = 0, attack = 0, defense = 0, armor = 0, minDamage = 0, maxDamage = 0;
    int attackTimeMs = 0;
    void read(Sentient& s)
    {
        level = s.getStat(CharacterStat::Level);
        maxHealth = s.maxHealth;
        attack = s.getStat(CharacterStat::Attack);
        defense = s.getStat(CharacterStat::Defense);
        armor = s.getStat(CharacterStat::Armor);
        minDamage = s.getStat(CharacterStat::MinDamage);
        maxDamage = s.getStat(CharacterStat::MaxDamage);
        attackTimeMs = s.getStat(CharacterStat::AttackSpeed);
    }
};

// What a series of fights of one kind came to.
struct Tally {
    int fights = 0, wins = 0, deaths = 0;
    double seconds = 0.0;     // summed over the fights
    double healthLeft = 0.0;  // the player's health left as a share of its maximum, summed over the won fights
    int playerHits = 0, monsterHits = 0;
    long playerDamage = 0, monsterDamage = 0;
    Side player, monster;
    MonsterRarity rarity = MonsterRarity::Normal;
};

}  // namespace

class StarterFightTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override { return "    AutoAttack 1\n"; }

    // A fight lasts at most this long; a player that neither wins nor dies by then counts as beaten.
    static constexpr int maxTicks = 20 * 180;
    // Grid cells a second: the character classes' walking pace.
    static constexpr float walkSpeed = 4.0f;

    // The fresh game of every fight: a new player, monsters of the type at the level beside it.
    void freshGame(uint32_t seed)
    {
        TearDown();
        outbox.sent.clear();
        SetUp();
        Random::seed(0, seed);
    }

    // Creatures as the spawner makes them on a wild level of that difficulty: the type's Normal rarity
    // rolled there, and whatever enhancements the rarity brings.
    Actor* spawnWild(const char* typeName, int level, float x, float y)
    {
        SpawnedMonster* made = SpawnSystem::instance()->createMonsterOfType(type(typeName), level, 1, false,
                                                                            MonsterRarity::Normal,
                                                                            MonsterRarity::Legend);
        Actor* actor = SpawnedMonster::actorOf(made);
        if (!actor)
            return nullptr;
        actor->setPosition(Position(1, Vector2(x, y)));
        actor->setGridPosition(actor->position);
        if (game->addEntity(actor, false, false) == -1) {
            delete actor;
            return nullptr;
        }
        return actor;
    }

    // The player clicks its basic attack on the first living monster of the list, and on the next when
    // that one falls, and the server's automatic attack carries each on at the player's attack time, until
    // the player or all the monsters are dead. A held button would ask for the skill every frame; without
    // model data here a skill use has no animation to wait for, so that would swing every tick.
    void fight(Player* player, const std::vector<Actor*>& spawned, Tally& tally)
    {
        std::vector<int> numbers, healthBefore;
        for (Actor* m : spawned) {
            numbers.push_back(m->entityNumber);
            healthBefore.push_back(m->health);
        }
        // A dead creature fades out of the table; its number may not be asked after that.
        auto monster = [&](size_t i) -> Actor* {
            Actor* a = healthBefore[i] > 0 ? Actor::cast(game->getEntityTable().get(numbers[i])) : nullptr;
            return a && a->isAlive() ? a : nullptr;
        };
        auto firstAlive = [&]() -> Actor* {
            for (size_t i = 0; i < numbers.size(); ++i)
                if (Actor* a = monster(i))
                    return a;
            return nullptr;
        };
        int playerBefore = player->health;
        int ticks = 0;
        Actor* clicked = nullptr;
        for (; ticks < maxTicks && player->isAlive() && firstAlive(); ++ticks) {
            Actor* target = firstAlive();
            if (player->isInAttackRange(target)) {
                player->moving = false;
                if (target != clicked) {
                    player->setAction(ActionMode::AutoAttacking, target->entityNumber);
                    fromClient(player, formatString("useSkill 0 0 %d 1 %f %f", target->entityNumber, target->position.x,
                                                    target->position.y));
                    clicked = target;
                }
            } else {
                // Out of reach, the client walks the player up to it at the class's pace.
                Vector2 way(target->position.x - player->position.x, target->position.y - player->position.y);
                const float step = std::min(way.length(), walkSpeed * 0.05f);
                way = way * (step / way.length());
                player->moving = true;
                player->setPosition(Position(1, Vector2(player->position.x + way.x, player->position.y + way.y)));
            }
            tick();
            // A drop of health is a blow landed; regeneration only ever adds.
            for (size_t i = 0; i < numbers.size(); ++i) {
                if (healthBefore[i] <= 0)
                    continue;
                Actor* a = Actor::cast(game->getEntityTable().get(numbers[i]));
                const int now = a ? std::max(a->health, 0) : 0;
                if (now < healthBefore[i]) {
                    ++tally.playerHits;
                    tally.playerDamage += healthBefore[i] - now;
                }
                healthBefore[i] = now;
            }
            const int now = std::max(player->health, 0);
            if (now < playerBefore) {
                ++tally.monsterHits;
                tally.monsterDamage += playerBefore - now;
            }
            playerBefore = now;
        }
        ++tally.fights;
        tally.deaths += player->isDead() ? 1 : 0;
        tally.seconds += double(ticks) * 0.05;
        if (player->isAlive() && !firstAlive()) {
            ++tally.wins;
            tally.healthLeft += double(player->health) / double(player->maxHealth);
        }
    }

    // Fights of a new Warden against `count` monsters of the type at the level, one new game a fight.
    Tally fights(const char* typeName, int level, int count, int repeats)
    {
        Tally tally;
        for (int r = 0; r < repeats; ++r) {
            freshGame(1000u + uint32_t(r) * 7919u);
            Player* player = joinPlayer("ClassWarden", 10.0f, 10.0f);
            EXPECT_NE(player, nullptr);
            if (!player)
                return tally;
            std::vector<Actor*> monsters;
            for (int i = 0; i < count; ++i) {
                Actor* m = spawnWild(typeName, level, 11.5f, 9.0f + 2.0f * float(i));
                EXPECT_NE(m, nullptr) << typeName;
                if (!m)
                    return tally;
                monsters.push_back(m);
            }
            tally.player.read(*player);
            tally.monster.read(*monsters.front());
            tally.rarity = monsters.front()->getMonsterRarity();
            fight(player, monsters, tally);
        }
        return tally;
    }

    // A pack as the spawner leaves it beside the town: a leader of the type at the level and `followers` of
    // its kind at random spots within the leader's follower range, gathered by the leader's own senses.
    // `packs` such packs stand side by side, all within their aggression range of the player.
    Tally packFights(const char* typeName, int level, int followers, int packs, int repeats)
    {
        Tally tally;
        for (int r = 0; r < repeats; ++r) {
            freshGame(2000u + uint32_t(r) * 7919u);
            Player* player = joinPlayer("ClassWarden", 10.0f, 10.0f);
            EXPECT_NE(player, nullptr);
            if (!player)
                return tally;
            std::vector<Actor*> monsters;
            for (int p = 0; p < packs; ++p) {
                // One pack stands in front of the player, two stand to either side of its way.
                const float side = packs == 1 ? 0.0f : (p == 0 ? -6.0f : 6.0f);
                Actor* leader = spawnWild(typeName, level, 17.0f, 10.0f + side);
                EXPECT_NE(leader, nullptr) << typeName;
                if (!leader)
                    return tally;
                const float range = leader->archetype->FollowerRange;
                std::vector<Actor*> pack{leader};
                for (int i = 0; i < followers; ++i) {
                    // Within the range, never on top of the leader.
                    const float angle = Random::getFloat(6.2831853f);
                    const float distance = 1.0f + Random::getFloat(range - 1.0f);
                    Actor* f = spawnWild(typeName, level, leader->position.x + distance * std::cos(angle),
                                         leader->position.y + distance * std::sin(angle));
                    EXPECT_NE(f, nullptr) << typeName;
                    if (!f)
                        return tally;
                    pack.push_back(f);
                }
                leader->sense();
                for (size_t i = 1; i < pack.size(); ++i)
                    EXPECT_EQ(pack[i]->getLeader(false), leader) << "a spawned packmate follows its leader";
                monsters.insert(monsters.end(), pack.begin(), pack.end());
            }
            tally.player.read(*player);
            tally.monster.read(*monsters.front());
            tally.rarity = monsters.front()->getMonsterRarity();
            fight(player, monsters, tally);
        }
        return tally;
    }

    static void print(const char* typeName, int level, int count, const Tally& t)
    {
        const double hitChanceOut = GameRules::getHitChance(t.player.attack, t.monster.defense);
        const double hitChanceIn = GameRules::getHitChance(t.monster.attack, t.player.defense);
        const double perHitOut = t.playerHits ? double(t.playerDamage) / t.playerHits : 0.0;
        const double perHitIn = t.monsterHits ? double(t.monsterDamage) / t.monsterHits : 0.0;
        const double seconds = t.seconds > 0.0 ? t.seconds : 1.0;
        // Seconds each side needs to bring the other down from full health at the rate it dealt damage.
        const double toKillMonster = t.playerDamage ? t.monster.maxHealth * count / (t.playerDamage / seconds) : -1.0;
        const double toKillPlayer = t.monsterDamage ? t.player.maxHealth / (t.monsterDamage / seconds) : -1.0;
        std::printf(
            "%-22s L%d x%d rarity %d | wins %2d/%2d dead %2d left %3.0f%% mean %5.1fs | player: hp %3d att %3d def %3d "
            "arm %3d dmg %d-%d %4dms hit %.2f %5.1f/hit kill %5.1fs | monster: lvl %d hp %3d att %3d def %3d "
            "arm %3d dmg %d-%d %4dms hit %.2f %5.1f/hit kill %5.1fs\n",
            typeName, level, count, int(t.rarity), t.wins, t.fights, t.deaths,
            t.wins ? 100.0 * t.healthLeft / t.wins : 0.0, seconds / t.fights, t.player.maxHealth, t.player.attack,
            t.player.defense, t.player.armor, t.player.minDamage, t.player.maxDamage, t.player.attackTimeMs,
            hitChanceOut, perHitOut, toKillMonster, t.monster.level, t.monster.maxHealth, t.monster.attack,
            t.monster.defense, t.monster.armor, t.monster.minDamage, t.monster.maxDamage, t.monster.attackTimeMs,
            hitChanceIn, perHitIn, toKillPlayer);
    }
};

// Every Normal type a wild level of difficulty 1 or 2 beside the town draws, at the levels it comes at there.
TEST_F(StarterFightTest, ANewWardenBeatsEachStarterCreatureAloneAndTwoAtOnce)
{
    struct Case {
        const char* type;
        int level;
    };
    const Case cases[] = {{"MonsterFenHoundWhelp", 1},
                          {"MonsterFenHoundWhelp", 2},
                          {"MonsterMarshWisp", 1},
                          {"MonsterMarshWisp", 2},
                          {"MonsterMireShambler", 2}};
    constexpr int repeats = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(formatString("%s at level %d", c.type, c.level).c_str());
        const Tally alone = fights(c.type, c.level, 1, repeats);
        print(c.type, c.level, 1, alone);
        // A shambler may sink out of reach and outlast the fight: that is no defeat.
        EXPECT_EQ(alone.deaths, 0) << "one creature of the wild beside the town beats a new character";
        EXPECT_GT(alone.wins, alone.fights / 2);
        EXPECT_GT(alone.wins ? alone.healthLeft / alone.wins : 0.0, 0.4) << "a won fight leaves little health";
        const Tally pair = fights(c.type, c.level, 2, repeats);
        print(c.type, c.level, 2, pair);
        EXPECT_LE(pair.deaths * 2, pair.fights) << "two at once beat a new character more often than not";
    }
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// The hounds beside the town hunt in packs: a leader and up to its most followers. One pack taken on its own
// is a fight a new character wins most of the time; what two packs at once come to is printed beside it.
TEST_F(StarterFightTest, ANewWardenBeatsAPackOfTheWildTakenOnItsOwn)
{
    constexpr int repeats = 8;
    const char* whelp = "MonsterFenHoundWhelp";
    const int most = type(whelp)->archetype->MaxFollowers;
    for (int level : {1, 2}) {
        for (int followers = 1; followers <= most; ++followers) {
            SCOPED_TRACE(formatString("level %d, leader and %d followers", level, followers).c_str());
            const Tally pack = packFights(whelp, level, followers, 1, repeats);
            print(whelp, level, followers + 1, pack);
            EXPECT_GE(pack.wins * 4, pack.fights * 3) << "one pack beats a new character too often";
        }
        const Tally two = packFights(whelp, level, most, 2, repeats);
        print(whelp, level, 2 * (most + 1), two);
    }
}

}  // namespace quellmoor_test
