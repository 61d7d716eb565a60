#pragma once
// Earthquakes: the players near one get a screen shake; on dungeon levels
// the ground weakens into hazard objects.

class Entity;
class Position;
struct ServerContext;

class Earthquakes {
public:
    explicit Earthquakes(ServerContext& context) : server(context) {}
    Earthquakes(const Earthquakes&) = delete;
    Earthquakes& operator=(const Earthquakes&) = delete;

    void start(const Position& centre, float strength);
    // The weakened object (null for a fresh spot) at a place grows weaker by
    // the quake's strength left there.
    void weakenGround(Entity* weakened, const Position& at, const Position& centre, float strength);

private:
    ServerContext& server;
};
