#pragma once
// What passes between the covenants: treaties and trade routes kept equal on
// both sides, third covenants drawn in by their pacts, raids, rumours, and the
// news and sounds the players get of it. Which covenant a player leads and
// whether a player has a covenant's screen open are answered here too. The
// Game owns it; the covenants reach it through the ServerContext.

#include "foundation/Containers.h"
#include "foundation/String.h"

class Covenant;
class CovenantRegistry;
class Entity;
class Game;
class ServerMessages;
class GameClock;
struct TradeOffer;
enum class CovenantTreaty : int;
enum class RumorPlanning : int;
enum class TradeRoute : int;

class Diplomacy {
public:
    Diplomacy(Game& game, CovenantRegistry& registry, const GameClock& gameClock, ServerMessages& serverMessages,
              const Array<Entity*>& playerList)
        : owner(game), covenants(registry), clock(gameClock), messages(serverMessages), players(playerList)
    {
    }
    Diplomacy(const Diplomacy&) = delete;
    Diplomacy& operator=(const Diplomacy&) = delete;

    // Both sides take the treaty; a player's covenant taking one begins the adventure.
    void setTreaty(int a, int b, CovenantTreaty treaty, bool forced);
    void applyWarConsequences(Covenant* a, Covenant* b);
    void applyAllianceConsequences(Covenant* a, Covenant* b);
    void applyProtectionPactConsequences(Covenant* a, Covenant* b);
    void endHostilities(Covenant* a, Covenant* b);
    void setTradeRoute(int a, int b, TradeRoute route, bool silent);
    void startCovenantRaid(int a, int b);
    void stopCovenantRaid(int a, int b);
    // A spreads a rumour against b, planned 0 (quick) to 2 (well crafted).
    void startRumor(Covenant* a, Covenant* b, RumorPlanning planning);
    void notifyTreatyCancelled(int a, int b, CovenantTreaty old);
    void notifyTradeRouteCancelled(int a, int b, TradeRoute old);

    // The news, judged against the first player's covenant.
    void announceCovenantNews(const String& text, int kind, Covenant* about);
    // A computer-run covenant turned down the offering covenant's offer of peace.
    void announcePeaceRejected(Covenant* offering, Covenant* rejecting, const TradeOffer& offer, bool quiet);
    void announceLifestoneDanger(int index, float healthFraction);
    void playSoundForAllPlayers(const String& name, int first, int second);

    // The players' covenants.
    Covenant* playerCovenant(int slot) const;
    bool isPlayerCovenant(const Covenant* covenant) const;
    // Whether some player has the covenant's screen open (the covenant action mode on it).
    bool isCovenantInUse(const Covenant* covenant) const;

private:
    Game& owner;
    CovenantRegistry& covenants;
    const GameClock& clock;
    ServerMessages& messages;
    const Array<Entity*>& players;
};
