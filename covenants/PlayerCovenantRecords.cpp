// The player covenant's records: the join data the player's client sends,
// the packed state every update to that client carries, and the text
// commands that tell the player of offers, answers and relation changes.

#include <cmath>

#include "covenants/PlayerCovenant.h"
#include "covenants/Recruit.h"
#include "covenants/TradeOffer.h"
#include "entities/Actor.h"
#include "foundation/Database.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "rules/GameRules.h"

namespace {

// A join record is at least its slot word and a few words of record.
constexpr int minRecruitBits = 64;

}  // namespace

// ---------------------------------------------------------------- join data

bool PlayerCovenant::readJoinData(PackedData& stream)
{
    // The town comes first, because the data read below sets the health of its lifestone and
    // places recruits in it.
    createTown();
    name = stream.readString();
    if (stream.readBool()) {
        if (!inventory->read(stream, true, false, GameRules::saveFormatVersion))
            return false;
    } else if (DatabaseEntry* bag = Database::instance() ? Database::instance()->getEntry("Bag1") : nullptr) {
        ItemBase* item = Item::createFromEntry(bag);
        // A bag the stash does not take is still ours and is deleted.
        if (item && inventory->addItem(item, 6) != 0)
            delete item;
    }
    Entity* stone = getLifestone();
    if (!stream.readBool()) {
        // The first guard statistics update sets both.
        if (stone) {
            stone->maxHealth = -1;
            if (stone->health >= 0)
                stone->health = -1;
        }
        return !stream.hasReadError();
    }
    const int count = stream.readInt();
    // The count must fit the recruit list and also the data that is left. At 64 bits a record, 4
    // recruits need at least 256 bits, so with 200 left the count is refused before any record is
    // made.
    if (stream.hasReadError() || count < 0 || count > recruits.count() ||
        int64_t(count) * minRecruitBits > stream.getBitsLeft()) {
        logPrint("Join data with %d recruits refused\n", count);
        stream.setReadError();
        return false;
    }
    recruitCount = count;
    for (int i = 0; i < count; ++i) {
        const int slot = stream.readInt();
        auto* record = new Recruit;
        record->covenant = index;
        if (!record->readCharacterData(stream)) {
            delete record;
            return false;
        }
        // A slot outside the list discards its record.
        if (slot < 0 || slot >= recruits.count()) {
            delete record;
            continue;
        }
        // If the data names a slot twice, the later record replaces the earlier one. For a free
        // slot this deletes null, which does nothing.
        delete recruits[size_t(slot)];
        recruits[size_t(slot)] = record;
        if (!destroyed)
            if (Actor* actor = record->createEntity(this, false))
                record->placeEntity(getSpawnPosition(actor));
    }
    stats.readPackedData(stream, ::covenantStatCount);
    const int storedHealth = stream.readInt();
    const int storedMaxHealth = stream.readInt();
    // Health is checked for read errors before it reaches the stone, so a cut-off stream leaves
    // the stone's values alone.
    if (stream.hasReadError())
        return false;
    if (stone) {
        stone->maxHealth = storedMaxHealth;
        // Health is held to the maximum: 120 stored with a maximum of 100 gives 100, while 80
        // stays 80.
        stone->health = storedMaxHealth < storedHealth ? storedMaxHealth : storedHealth;
    }
    return true;
}

// Reads the fields in readJoinData's order and throws the values away, so that data can be judged
// before anything is built from it. It moves the stream's read position, and a refused count also
// sets the stream's error.
bool PlayerCovenant::checkJoinData(PackedData& stream) const
{
    stream.readString();
    if (stream.readBool()) {
        Inventory stores;
        if (!stores.read(stream, true, false, GameRules::saveFormatVersion))
            return false;
    }
    if (!stream.readBool())
        return !stream.hasReadError();
    const int count = stream.readInt();
    if (stream.hasReadError() || count < 0 || count > recruits.count() ||
        int64_t(count) * minRecruitBits > stream.getBitsLeft()) {
        logPrint("Join data with %d recruits refused\n", count);
        stream.setReadError();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // The slot is read only to step over it, since readJoinData accepts any slot number and
        // merely discards records outside the list.
        stream.readInt();
        Recruit record;
        if (!record.readCharacterData(stream))
            return false;
    }
    Stats values;
    // The scratch statistics need their full count before the values are read into them.
    values.setCount(::covenantStatCount);
    values.readPackedData(stream, ::covenantStatCount);
    stream.readInt();
    stream.readInt();
    return !stream.hasReadError();
}

// ---------------------------------------------------------------- packed state

void PlayerCovenant::writePackedData(PackedData& stream)
{
    stream.writeString(getName());
    position.write(stream);
    stream.writeInt(index);
    writeStash(stream);
    stream.writeInt(getNumRecruits());
    const int slots = std::min(getMaxRecruits(), recruits.count());
    for (int slot = 0; slot < slots; ++slot)
        if (Recruit* record = recruits[size_t(slot)]) {
            // Free slots are skipped, so each record carries its slot number to show where it
            // belongs.
            stream.writeInt(slot);
            record->writePackedData(stream);
        }
    for (int i = 0; i < sentStatCount; ++i)
        stream.writeInt(covenantStats.getStat(i));
    stream.writeInt(getStat(CovenantStat::MaxNPCs));
    stream.writeInt(getStat(CovenantStat::MaxLifeStone));
    stream.writeInt(getStat(CovenantStat::Money));
    stream.writeBool(destroyed);
    stream.writeBool(isBeingRaided(-1));
    stream.writeBool(isAlarmed());
    stream.writeBool(raidTarget != -1);
    stream.writeInt(raidTarget);
    // Without a lifestone (no room in the world) both read as 0.
    const Entity* stone = getLifestone();
    stream.writeInt(stone ? stone->health : 0);
    stream.writeInt(stone ? stone->maxHealth : 0);
    const bool candidate = candidateRecruit->getEntity() != nullptr;
    // The flag tells the reader whether a candidate record follows.
    stream.writeBool(candidate);
    if (candidate)
        candidateRecruit->writePackedData(stream);
}

void PlayerCovenant::writeStash(PackedData& stream)
{
    // Written raw into every update to the player: a stash seldom changes.
    if (!stream.isBitPacked() || stream.isObjectMode()) {
        inventory->write(stream, false);
        return;
    }
    // Takes the stash's present values into the scratch list, to be compared with those the kept
    // bits were written from.
    const bool taken = snapshotInventory(stashScratch, *inventory);
    // The kept bits are used only when the snapshot succeeded, bits are held at all, and every
    // value matches. A count of -1 means nothing is held.
    bool same = taken && stashBitCount >= 0 && stashScratch.sameAs(stashWords);
#ifndef NDEBUG
    // The copied bits must be those the stash writes now.
    if (same) {
        // Debug builds write the stash once more and compare it with the kept bits one by one. Bit
        // 10, for example, is bit 2 of byte 1. A difference is logged, and the stash is then
        // written in full below.
        PackedData fresh;
        fresh.setBitPacked(true);
        inventory->write(fresh, false);
        same = fresh.getBitOffset() == stashBitCount;
        for (int i = 0; same && i < stashBitCount; ++i)
            same = ((fresh.getData()[i >> 3] ^ stashBits.getData()[i >> 3]) >> (i & 7) & 1) == 0;
        if (!same)
            logPrint("The kept bits of the stash of covenant %d differ from the stash\n", index);
    }
#endif
    if (same) {
        stream.appendBits(stashBits, 0, stashBitCount);
        return;
    }
    // The stash may begin anywhere in the stream, so its bits are picked out by start and length.
    const int start = stream.getBitOffset();
    inventory->write(stream, false);
    // The old bits are given up before the new ones are taken, so a failure on the way leaves
    // nothing held and the next update writes in full.
    stashBitCount = -1;
    if (!taken)
        return;
    stashBits.clear();
    stashBits.setBitPacked(true);
    if (stashBits.appendBits(stream, start, stream.getBitOffset() - start)) {
        stashBitCount = stream.getBitOffset() - start;
        // Swapping makes the new values the kept ones without copying them. The old list becomes
        // the scratch for the next snapshot.
        std::swap(stashWords, stashScratch);
    }
}

// ---------------------------------------------------------------- telling the player

void PlayerCovenant::tellPlayer(const String& line)
{
    if (ServerContext* g = ServerContext::running(); g && player)
        g->messages.sendToPlayer(player, line);
}

// Each item adds its side, type and value to the line. Kind 3 from covenant 2 with one item of
// side 0, type 1 and value 50 gives "offerToPlayer 3 2 0 1 50".
String PlayerCovenant::formatOfferLine(int kind, int senderIndex, const Array<TradeItem>& items)
{
    String line = formatString("offerToPlayer %d %d", kind, senderIndex);
    for (const TradeItem& item : items)
        line += formatString(" %d %d %d", item.side, int(item.type), item.value);
    return line;
}

void PlayerCovenant::receiveOffer(Covenant* sender, const TradeOffer& offer)
{
    if (sender)
        tellPlayer(formatOfferLine(int(offer.kind), sender->index, offer.items));
}

// The pending offer is cleared first, then the trade is carried out if asked for, and the answer
// goes to the player last. When an offer of kind 3 is answered with OfferGood, its contents are
// sent ahead of that answer.
void PlayerCovenant::receiveResponse(Covenant* sender, const TradeOffer& offer, bool execute, CovenantResponse response)
{
    if (!sender)
        return;
    // Whatever the answer, the offer it answers waits no longer.
    clearPendingOffer(sender->index, false);
    if (execute)
        if (ServerContext* server = ServerContext::running())
            server->trades.executeCovenantTrade(offer.items, this, sender);
    if (response == CovenantResponse::OfferGood && int(offer.kind) == 3)
        receiveOffer(sender, offer);
    tellPlayer(formatString("dipRes %d %d", int(response), sender->index));
}

void PlayerCovenant::receiveConfirmation(Covenant* sender, CovenantResponse response)
{
    if (sender)
        tellPlayer(formatString("dipRes %d %d", int(response), sender->index));
}

void PlayerCovenant::offerExpired(Covenant* sender)
{
    if (sender)
        tellPlayer(formatString("offerExpired %d", sender->index));
}

String PlayerCovenant::formatRelationChange(float delta)
{
    const float size = std::fabs(delta);
    int decimals = 3;
    if (size > 1.0f) {
        decimals = 1;
    } else {
        for (int k = 1; k <= 3; ++k)
            if (size > std::pow(0.1f, float(k))) {
                decimals = k;
                break;
            }
    }
    return formatString("%+.*f $$relation$$", decimals, double(delta));
}

// The player hears of real changes only: a delta of zero or a destroyed covenant gives no message.
// The covenant's name follows the change in brackets.
void PlayerCovenant::relationChanged(int covenantIndex, float delta)
{
    ServerContext* g = ServerContext::running();
    Covenant* other = g ? g->covenants.get(covenantIndex) : nullptr;
    if (!other || other->destroyed || delta == 0.0f || !player)
        return;
    const String text = formatRelationChange(delta) + " (" + GameRules::instance()->getCovenantNameText(other) + ")";
    g->messages.sendMessage(player, text, 6, false);
}
