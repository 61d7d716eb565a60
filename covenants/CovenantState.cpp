// The covenant's state record: what every client receives of each covenant
// in the game state, read there by the covenant's replica. It is a network
// record only; covenants are not saved.

#include "covenants/Covenant.h"
#include "foundation/PackedData.h"
#include "game/ServerContext.h"

void Covenant::writeState(PackedData& out)
{
    out.writeInt(definitionIndex);
    out.writeString(getName());
    position.write(out);
    out.writeBool(destroyed);
    for (int p = 0; p < covenantInfluenceComponentCount; ++p)
        out.writeInt(influence.getPart(CovenantInfluenceComponent(p)));
    out.writeInt(getGuardCosts());
    out.writeInt(getStat(CovenantStat::People));
    out.writeInt(getStat(CovenantStat::Items));
    out.writeInt(getStat(CovenantStat::LifeStone));
    out.writeInt(getStat(CovenantStat::House));
    out.writeInt(getStat(CovenantStat::Money));
    out.writeInt(level);
    out.writeInt(getHealth());
    out.writeInt(getMaxHealth());
    const int count = ServerContext::running()->covenants.count();
    for (int i = 0; i < count; ++i) {
        out.writeFloat(getRelation(i));
        out.writeInt(int(getTreaty(i)));
        out.writeInt(int(getTradeRoute(i)));
        getTradeRouteTime(i).writePackedData(out);
    }
    out.writeInt(getRaidTargetCovenant());
    const int traits = getTraitCount();
    out.writeInt(traits);
    for (int i = 0; i < traits; ++i)
        out.writeInt(getTraitId(i));
    out.writeInt(getLeaderGold());
    out.writeBool(isBeingRaided(-1));
    out.writeInt(raidTarget);
    out.writeInt(enemyKills);
}
