#pragma once
// The town's purse and wardrobe: the lottery whose pot the Avatar holds, and
// donated armour that dresses the town's people best first (what fits nobody
// goes to the lottery). The Game owns it; the quests and the players reach
// it through the ServerContext.

#include "foundation/String.h"

class Game;
class Item;
class ServerMessages;
class TownLife;

class Lottery {
public:
    Lottery(Game& game, ServerMessages& serverMessages) : owner(game), messages(serverMessages) {}
    Lottery(const Lottery&) = delete;
    Lottery& operator=(const Lottery&) = delete;

    // The item is sold into the pot and deleted.
    void addToLottery(Item* item, bool silent);
    void drawLottery();
    // Armour goes down the line of the town's people while it is better than
    // what each wears; what is left over goes to the lottery.
    void donateItem(Item* item, bool silent);
    void redonateWarmasterRanged();
    static String randomNpcArmorName();

private:
    TownLife& town() const;

    Game& owner;
    ServerMessages& messages;
};
