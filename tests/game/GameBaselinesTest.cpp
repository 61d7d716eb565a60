// The default state of every replicated kind, and the game-state object as a
// client reads it back against its default.

#include <gtest/gtest.h>

#include "entities/Projectile.h"
#include "foundation/PackedDataObject.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Checks the default that the game keeps for each replicated kind by writing objects against it
// and asking whether anything differs. changesAgainstDefault covers the writing side alone, while
// readGameState takes the game state through a write, a rewind and a read. Both sides of that trip
// must be given the same default, and the reads must follow the writer's order.
class GameBaselinesTest : public ActorFixture {
protected:
    // The two modifiers differ only in name and in the Secret key, so when a test adds both,
    // whatever is left out can be put down to that key.
    std::string extraEntries() const override
    {
        return "ModifierShown\n{\n    Type WorldModifier\n}\n"
               "ModifierHidden\n{\n    Type WorldModifier\n    Secret 1\n}\n";
    }

    // Whether what the writer gives now differs from the kind's default.
    template <typename Writer>
    bool changesAgainstDefault(NetworkObjectType kind, Writer&& writer)
    {
        PackedData data;
        data.setBitPacked(true);
        // The default has to be set before the writer runs, as it is what the written values are
        // compared with.
        data.beginObjectWrite(game->getBaseline(kind), false);
        writer(data);
        // Asked while the object is still open for writing and kept over the call that closes it.
        const bool changed = data.hasObjectChanges();
        data.endObjectWrite(false);
        return changed;
    }

    // The game state as a client of the viewer reads it against the default.
    struct GameState {
        int days = 0, hours = 0, minutes = 0, covenantDifficulty = 0, covenants = 0, day = 0;
        float seconds = 0.0f, timeOfDay = 0.0f, food = 0.0f, drink = 0.0f, item = 0.0f;
        float strength = 0.0f, windX = 0.0f, windY = 0.0f, worldLight = 0.0f, entityLight = 0.0f;
        bool won = false, lost = false, alliedOffered = false, winPending = false;
        // Runs in step with npcNames: index i in both is town slot i.
        Array<int> npcTypes;
        Array<String> npcNames;
        // Starts at -1 so that a count of 0 that was really read can be told from a field nobody
        // filled.
        int quests = -1;
        Array<int> modifiers;
    };

    // Writes the game state and reads the same buffer back. Values carry no names here, only a
    // place in the sequence, so a read added, dropped or moved must be matched in writeGameState
    // or the fields after it take each other's values.
    GameState readGameState()
    {
        PackedData data;
        data.setBitPacked(true);
        data.beginObjectWrite(game->getBaseline(NetworkObjectType::GameState), false);
        game->writeGameState(nullptr, data);
        data.endObjectWrite(true);
        data.rewind();

        GameState s;
        // The reader gets the same default as the writer, since a value equal to it counts as no
        // change.
        data.beginObjectRead(game->getBaseline(NetworkObjectType::GameState), false);
        s.days = data.readInt();
        s.hours = data.readInt();
        s.minutes = data.readInt();
        s.seconds = data.readFloat();
        s.covenantDifficulty = data.readInt();
        s.won = data.readBool();
        s.lost = data.readBool();
        s.covenants = data.readInt();
        s.timeOfDay = data.readFloat();
        s.day = data.readInt();
        // The sub-object's id serves as the number of entries that follow. Each slot then has two
        // values, the type before the name.
        const int slots = data.readSubObjectId();
        for (int i = 0; i < slots; ++i) {
            s.npcTypes.push_back(data.readInt());
            s.npcNames.push_back(data.readString());
        }
        data.endSubObjectRead();
        // Only the number of quests is kept; no entry is read before the sub-object is closed.
        s.quests = data.readSubObjectId();
        data.endSubObjectRead();
        s.food = data.readFloat();
        s.drink = data.readFloat();
        s.item = data.readFloat();
        s.strength = data.readFloat();
        s.windX = data.readFloat();
        s.windY = data.readFloat();
        // Again the id is a count, here with one number per modifier: the id of its database
        // entry.
        const int modifiers = data.readSubObjectId();
        for (int i = 0; i < modifiers; ++i)
            s.modifiers.push_back(data.readInt());
        data.endSubObjectRead();
        s.alliedOffered = data.readBool();
        s.winPending = data.readBool();
        s.worldLight = data.readFloat();
        s.entityLight = data.readFloat();
        data.endObjectRead();
        // One check after the last read covers the whole object. It is an EXPECT because gtest's
        // fatal checks cannot be used in a function that returns a value.
        EXPECT_FALSE(data.hasReadError());
        return s;
    }
};

// Walks the kinds by number up to networkObjectTypeCount, so a kind added to the count fails here
// until it has a default with values in it.
TEST_F(GameBaselinesTest, EveryKindButClientInputHasADefault)
{
    for (int kind = 0; kind < networkObjectTypeCount; ++kind) {
        SCOPED_TRACE(kind);
        PackedDataObject* object = game->getBaseline(NetworkObjectType(kind));
        if (kind == int(NetworkObjectType::ClientInput)) {
            EXPECT_EQ(object, nullptr) << "client input is always compared with an empty object";
            continue;
        }
        ASSERT_NE(object, nullptr);
        // The player list's default stays empty: both ends take it from the join reply.
        const bool built = kind != int(NetworkObjectType::PlayerList);
        // Holds both ways: the player list must have no values, the other kinds at least one.
        EXPECT_EQ(object->parmCount() > 0, built);
    }
    // Numbers that are no kind, above the range or below it, get null.
    EXPECT_EQ(game->getBaseline(NetworkObjectType(16)), nullptr);
    EXPECT_EQ(game->getBaseline(NetworkObjectType(-1)), nullptr);
}

// The player and the plain entity match as constructed, the item and the projectile once they are
// set up from BaseItem and BaseProj. The last case expects a difference, which shows that the
// helper can report one.
TEST_F(GameBaselinesTest, FreshObjectsOfEachKindSendNothingAgainstTheirDefault)
{
    auto* player = new Player;
    EXPECT_FALSE(
        changesAgainstDefault(NetworkObjectType::PlayerState, [&](PackedData& d) { player->writeClientState(d); }));
    EXPECT_FALSE(changesAgainstDefault(NetworkObjectType::Player, [&](PackedData& d) {
        player->writeState(d, true, nullptr);
        player->writeKindData(d, nullptr);
    }));
    delete player;

    Entity plain;
    EXPECT_FALSE(changesAgainstDefault(NetworkObjectType::Entity, [&](PackedData& d) {
        plain.writeState(d, true, nullptr);
        plain.writeKindData(d, nullptr);
    }));

    Item* item = Item::createFromEntry(Database::instance()->getEntry("BaseItem"));
    ASSERT_NE(item, nullptr);
    item->validate();
    EXPECT_FALSE(changesAgainstDefault(NetworkObjectType::Item, [&](PackedData& d) { item->write(d, false); }));
    delete item;

    Projectile projectile;
    projectile.load(Database::instance()->getEntry("BaseProj"));
    EXPECT_FALSE(changesAgainstDefault(NetworkObjectType::Projectile, [&](PackedData& d) {
        projectile.writeState(d, true, nullptr);
        projectile.writeKindData(d, nullptr);
    }));

    // Another kind's state differs from this kind's default.
    Entity other;
    // Health is the only thing changed from the plain entity above, which wrote no difference, so
    // one field is enough to be noticed.
    other.health = 50;
    EXPECT_TRUE(changesAgainstDefault(NetworkObjectType::Entity, [&](PackedData& d) {
        other.writeState(d, true, nullptr);
        other.writeKindData(d, nullptr);
    }));
}

TEST_F(GameBaselinesTest, TheDefaultActorIsTheOrcOfLevelOneAndTheRandomSequenceIsUntouched)
{
    PackedDataObject* actor = game->getBaseline(NetworkObjectType::Actor);
    ASSERT_NE(actor, nullptr);
    ASSERT_GT(actor->parmCount(), 0);
    // The first value of an entity's state is its definition's number.
    EXPECT_EQ(int(actor->getIntValue(0)), Database::instance()->getEntry("MonsterOrc1")->getId());

    // Notes the first number drawn after seed 99, then seeds again and builds the defaults before
    // drawing. The two numbers agree only if building leaves sequence 0 where it was.
    Random::seed(0, 99u);
    const uint32_t expected = Random::next(0);
    Random::seed(0, 99u);
    game->buildBaselines();
    EXPECT_EQ(Random::next(0), expected);
}

// Difficulty 1 and the factors of 1.0 cannot come from the zeros a GameState starts with, so they
// show that values did arrive.
TEST_F(GameBaselinesTest, AnEmptyWorldStillCarriesEveryFieldAndThreeEmptyLists)
{
    GameState s = readGameState();
    EXPECT_EQ(s.covenants, 0);
    EXPECT_TRUE(s.npcTypes.empty());
    EXPECT_EQ(s.quests, 0);
    EXPECT_TRUE(s.modifiers.empty());
    EXPECT_EQ(s.covenantDifficulty, 1);
    EXPECT_EQ(s.food, 1.0f);
    EXPECT_EQ(s.worldLight, 1.0f);
    EXPECT_EQ(s.entityLight, 1.0f);
    EXPECT_EQ(s.strength, 0.0f);
}

TEST_F(GameBaselinesTest, TheGameStateCarriesTheWorldAsAClientReadsIt)
{
    Actor* trader = spawnActor("MonsterPeatTrader", 1, 10.5f, 10.5f);
    ASSERT_NE(trader, nullptr);
    // Slot 0 stays empty and the trader stands in slot 1, so the test sees an empty record as well
    // as a filled one and can tell that places are kept.
    game->townNpcs.resize(2);
    game->townNpcs[1] = trader;
    // The secret modifier goes in first, so a list merely cut short after one entry would not pass
    // for a filtered one.
    ASSERT_NE(game->getWorldCreation().addWorldModifier("ModifierHidden"), nullptr);
    ASSERT_NE(game->getWorldCreation().addWorldModifier("ModifierShown"), nullptr);
    // The fractions used here, such as 6.5, 22.5 and 0.25, are exact in binary, which is why the
    // floats can be compared with EXPECT_EQ.
    game->clock.time = Time(3, 4, 5, 6.5f);
    game->clock.timeOfDay = 22.5;
    game->day = 300;
    game->victory.adventureLost = true;
    game->victory.winPending = true;
    game->ItemPriceMult = 1.5f;
    // One entry per modified number, with only the world lighting changed: 1.0 - 0.25 gives the
    // 0.75 expected below.
    Array<ModifiedNumber> darker;
    darker.resize(size_t(modifiedNumberTypeCount));
    darker[size_t(ModifiedNumberType::WorldLighting)].change = -0.25f;
    game->getTuning().addWorldModifierNumbers(darker);

    GameState s = readGameState();
    EXPECT_EQ(s.days, 3);
    EXPECT_EQ(s.hours, 4);
    EXPECT_EQ(s.minutes, 5);
    EXPECT_EQ(s.seconds, 6.5f);
    EXPECT_EQ(s.timeOfDay, 22.5f);
    EXPECT_EQ(s.day, 300);
    EXPECT_TRUE(s.lost && !s.won && s.winPending && !s.alliedOffered);
    EXPECT_EQ(s.item, 1.5f);
    EXPECT_EQ(s.worldLight, 0.75f);
    ASSERT_EQ(s.npcTypes.count(), 2);
    EXPECT_EQ(s.npcTypes[0], 0);
    EXPECT_EQ(s.npcNames[0], "");
    EXPECT_EQ(s.npcTypes[1], int(trader->getNpcType()));
    EXPECT_EQ(s.npcNames[1], trader->getName());
    EXPECT_FALSE(s.npcNames[1].empty());
    // Secret modifiers are left out.
    EXPECT_EQ(s.modifiers, Array<int>{Database::instance()->getEntry("ModifierShown")->getId()});

    // The slot that empties turns back to the empty record.
    game->removeEntity(trader, true);
    s = readGameState();
    // The list keeps its length when a slot empties, so the other slots do not move.
    ASSERT_EQ(s.npcNames.count(), 2);
    EXPECT_EQ(s.npcNames[1], "");
    EXPECT_EQ(s.npcTypes[1], 0);
}

}  // namespace
}  // namespace quellmoor_test
