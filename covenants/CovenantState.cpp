// The covenant's state record: what every client receives of each covenant
// in the game state, read there by the covenant's replica. It is a network
// record only; covenants are not saved.

#include "covenants/Covenant.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"
#include "game/ServerContext.h"

void Covenant::writeState(PackedData& out)
{
    // The game state records every covenant for the clients every round:
    // the runs of plain values go through recorders.
    out.writeInt(definitionIndex);
    out.writeString(getName());
    position.write(out);
    {
        PackedDataRecorder run(out, 1 + covenantInfluenceComponentCount + 10);
        run.writeBool(destroyed);
        for (int p = 0; p < covenantInfluenceComponentCount; ++p)
            run.writeInt(influence.getPart(CovenantInfluenceComponent(p)));
        run.writeInt(getGuardCosts());
        run.writeInt(getStat(CovenantStat::People));
        run.writeInt(getStat(CovenantStat::Items));
        run.writeInt(getStat(CovenantStat::LifeStone));
        run.writeInt(getStat(CovenantStat::House));
        run.writeInt(getStat(CovenantStat::Money));
        run.writeInt(level);
        run.writeInt(getHealth());
        run.writeInt(getMaxHealth());
    }
    const int count = ServerContext::running()->covenants.count();
    for (int i = 0; i < count; ++i) {
        {
            PackedDataRecorder run(out, 3);
            run.writeFloat(getRelation(i));
            run.writeInt(int(getTreaty(i)));
            run.writeInt(int(getTradeRoute(i)));
        }
        getTradeRouteTime(i).writePackedData(out);
    }
    const int traits = getTraitCount();
    PackedDataRecorder run(out, 2 + traits + 5);
    run.writeInt(getRaidTargetCovenant());
    run.writeInt(traits);
    for (int i = 0; i < traits; ++i)
        run.writeInt(getTraitId(i));
    run.writeInt(getLeaderGold());
    run.writeBool(isBeingRaided(-1));
    run.writeInt(raidTarget);
    run.writeInt(enemyKills);
}
