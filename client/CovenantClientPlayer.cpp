// The player's own covenant on the client: the server update's record, the
// per-frame alarm and lifestone warnings, the offers other covenants made,
// the recruits, and the covenant's parts of the character file and of the
// join request.

#include <algorithm>

#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/ItemClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"

namespace {

// Returns false so that a reader can log, mark the stream and leave in one statement. The read
// error tells callers further out that the rest of the stream cannot be used.
bool refuse(PackedData& stream, const char* what, int value)
{
    logPrint("Player covenant record with %s %d refused\n", what, value);
    stream.setReadError();
    return false;
}

}  // namespace

PlayerCovenantClient::PlayerCovenantClient() : env(CovenantClientEnvironment::fromClientGame())
{
    inventory = new InventoryClient;
    recruitCount = 0;
    // The slot count is fixed here, and the readers below check slots and counts against it. A
    // null entry is a free slot.
    recruits.assign(size_t(std::clamp(getMaxRecruits(), 0, maxRecruitRecords)), nullptr);
    funStatTotals.setCount(4);
    worldFunStats.setCount(4);
    if (ResourceManager* resources = ResourceManager::instance()) {
        resources->acquireResource("Sounds/alarm.ogg", alarmSound);
        resources->acquireResource("Sounds/treatyRequest.ogg", treatyRequestSound);
    }
    // Exists for the object's whole life, so its users need no null test; an entityNumber of -1
    // means there is no candidate.
    potentialRecruit = new RecruitClient;
    reset();
}

PlayerCovenantClient::~PlayerCovenantClient()
{
    // Frees the history's snapshots. The recruits are deleted separately because reset leaves them
    // alone.
    reset();
    for (RecruitClient*& slot : recruits) {
        delete slot;
        slot = nullptr;
    }
    delete potentialRecruit;
    potentialRecruit = nullptr;
    if (ResourceManager* resources = ResourceManager::instance()) {
        if (alarmSound.getIndex() >= 0)
            resources->releaseResource(alarmSound);
        if (treatyRequestSound.getIndex() >= 0)
            resources->releaseResource(treatyRequestSound);
    }
}

// Sets the history, its extremes and the warning state back to the start. The recruits, the stash,
// the ignored marks and the refusal flags are kept.
void PlayerCovenantClient::reset()
{
    std::fill(std::begin(powerMin), std::end(powerMin), 0);
    std::fill(std::begin(powerMax), std::end(powerMax), 0);
    std::fill(std::begin(influenceMin), std::end(influenceMin), 0);
    std::fill(std::begin(influenceMax), std::end(influenceMax), 0);
    for (WorldHistorySnapshot* snapshot : history)
        delete snapshot;
    history.clear();
    nextSnapshotTime = Time();
    beingRaided = false;
    underAttack = false;
    raiding = false;
    alarmLeft = 0.0f;
    // Counts as a full lifestone, so a first reading of 0.6 already crosses the 0.75 threshold and
    // warns.
    lastLifestoneRatio = 1.0f;
    leadingInfluenceCovenant = -1;
    leadingPowerCovenant = -1;
    // An offer without items counts as none, so the list itself can keep its size.
    for (ClientCovenantOffer& offer : incomingOffers)
        offer.items.clear();
}

// Without an environment function the count is 0 and the loops over covenants do nothing. The
// upper clamp keeps it within what a history snapshot can hold.
int PlayerCovenantClient::clientCovenantCount() const
{
    return env.covenantCount ? std::clamp(env.covenantCount(), 0, maxCovenants) : 0;
}

// ---------------------------------------------------------------- server update

bool PlayerCovenantClient::readPackedData(PackedData& stream)
{
    // Values go straight into the members as they are read, so a refusal further down leaves the
    // earlier ones changed. checkPackedData walks the same layout without that effect; a field
    // added or moved here has to be added or moved there too.
    name = stream.readString();
    position = Position::read(stream);
    index = stream.readInt();
    if (stream.hasReadError() || !inventory->read(stream, true, false, GameRules::saveFormatVersion)) {
        // Set here as well, so that a caller looking only at the stream sees that the inventory
        // was refused.
        stream.setReadError();
        return false;
    }
    const int count = stream.readInt();
    // A record is at least its slot and a few words (inside an object, unchanged values take none).
    const bool tooLong = !stream.isObjectMode() && int64_t(count) * 64 > stream.getBitsLeft();
    // Three recruits need at least 192 bits left outside object mode. The product is made in 64
    // bits so that a huge count cannot wrap round to a small one.
    if (stream.hasReadError() || count < 0 || count > recruits.count() || tooLong)
        return refuse(stream, "recruit count", count);
    // Has to run before recruitCount is overwritten, since the help topic is shown when the number
    // of recruits changes to something other than zero.
    if (count > 0 && count != recruitCount && env.showPlayerHelpTopic)
        env.showPlayerHelpTopic("YourRecruits");
    recruitCount = count;
    // Every recruit is marked, each record read clears the mark of its slot, and
    // deleteStaleRecruits drops those the server no longer sent. Recruits that remain are updated
    // in place, so pointers to them survive an update. After a refusal midway nothing is deleted;
    // the next complete record settles it.
    markRecruitsStale();
    for (int i = 0; i < count; ++i) {
        const int slot = stream.readInt();
        if (stream.hasReadError() || slot < 0 || slot >= recruits.count())
            return refuse(stream, "recruit slot", slot);
        RecruitClient*& recruit = recruits[size_t(slot)];
        if (!recruit)
            recruit = new RecruitClient;
        if (!recruit->readState(stream))
            return false;
        recruit->stale = false;
    }
    deleteStaleRecruits();
    for (int i = 0; i < 4; ++i) {
        const int value = stream.readInt();
        const int old = worldFunStats.getStat(i);
        if (value != old) {
            // The server sends running values, so just the difference goes into the totals: a
            // statistic going from 10 to 13 turns a total of 40 into 43. The old value must be
            // replaced afterwards, or the same difference would be added at the next update.
            funStatTotals.changeStat(i, value - old);
            worldFunStats.setStat(i, value);
        }
    }
    setStat(CovenantStat::MaxNPCs, stream.readInt());
    setStat(CovenantStat::MaxLifeStone, stream.readInt());
    setStat(CovenantStat::Money, stream.readInt());
    destroyed = stream.readBool();
    beingRaided = stream.readBool();
    underAttack = stream.readBool();
    raiding = stream.readBool();
    raidTarget = stream.readInt();
    setHealth(stream.readInt());
    setMaxHealth(stream.readInt());
    if (stream.readBool()) {
        if (!potentialRecruit->readState(stream))
            return false;
    } else {
        // Marks the candidate as absent; its other fields keep their old values, so entityNumber
        // has to be tested before they are used.
        potentialRecruit->entityNumber = -1;
    }
    return !stream.hasReadError();
}

// Applies the same limits as readPackedData and throws the values away. The stream is left at the
// end of the record, so the caller has to go back to its start before the real read.
bool PlayerCovenantClient::checkPackedData(PackedData& stream) const
{
    stream.readString();
    Position::read(stream);
    stream.readInt();
    if (!checkedStores)
        checkedStores = std::make_unique<InventoryClient>();
    if (stream.hasReadError() || !checkedStores->read(stream, true, false, GameRules::saveFormatVersion)) {
        stream.setReadError();
        return false;
    }
    const int count = stream.readInt();
    const bool tooLong = !stream.isObjectMode() && int64_t(count) * 64 > stream.getBitsLeft();
    if (stream.hasReadError() || count < 0 || count > recruits.count() || tooLong)
        return refuse(stream, "recruit count", count);
    for (int i = 0; i < count; ++i) {
        const int slot = stream.readInt();
        if (stream.hasReadError() || slot < 0 || slot >= recruits.count())
            return refuse(stream, "recruit slot", slot);
        // A scratch recruit runs the record through readState's own checks while the real slots
        // stay untouched.
        RecruitClient recruit;
        if (!recruit.readState(stream))
            return false;
    }
    // Four statistics, three covenant values, four flags, the raid target and the lifestone.
    for (int i = 0; i < 7; ++i)
        stream.readInt();
    for (int i = 0; i < 4; ++i)
        stream.readBool();
    for (int i = 0; i < 3; ++i)
        stream.readInt();
    if (stream.readBool()) {
        RecruitClient candidate;
        if (!candidate.readState(stream))
            return false;
    }
    return !stream.hasReadError();
}

// Warnings come from comparing the lifestone with its ratio at the previous call, and the alarm
// wait runs down by the seconds passed in, so this has to be called steadily with the time since
// the last call.
String PlayerCovenantClient::checkLifestoneWarnings(float seconds)
{
    alarmLeft = std::max(0.0f, alarmLeft - seconds);

    // The other covenants' replicas hold the truth about treaties with us.
    const int count = clientCovenantCount();
    for (int i = 0; i < count; ++i) {
        CovenantClient* other = env.getCovenant ? env.getCovenant(i) : nullptr;
        if (!other)
            continue;
        // Here index is our own number, so this is their treaty with us; it is copied to our entry
        // for them when the two differ.
        const CovenantTreaty theirs = other->getTreaty(index);
        if (theirs != getTreaty(i))
            setTreaty(i, theirs);
    }

    // Sounds at once when a raid begins, then every alarmInterval seconds while it lasts. The wait
    // also runs down in peace, so a raid starting 2 seconds after the last alarm stays silent for
    // 3 more.
    if ((beingRaided || underAttack) && alarmLeft <= 0.0f) {
        if (env.playSound)
            env.playSound(alarmSound);
        alarmLeft = alarmInterval;
    }

    const int maximum = getMaxHealth();
    // Before a maximum is known the lifestone counts as full, which avoids dividing by zero and
    // gives no false warning.
    const float ratio = maximum < 1 ? 1.0f : float(getHealth()) / float(maximum);
    static const struct {
        float threshold;
        const char* text;
    } warnings[] = {
        {0.1f, "$$LifestoneAlmostDestroyed$$"},
        {0.25f, "$$LifestoneInDanger$$"},
        {0.5f, "$$LifestoneIsThreatened$$"},
        {0.75f, "$$LifestoneIsDamaged$$"},
    };
    String shown;
    // The lowest threshold comes first, so a fall past several shows just the gravest: from 0.8 to
    // 0.2 crosses 0.75, 0.5 and 0.25 and shows the text for 0.25.
    for (const auto& warning : warnings)
        if (ratio < warning.threshold && lastLifestoneRatio >= warning.threshold) {
            shown = warning.text;
            break;
        }
    if (!shown.empty() && env.showTextEvent)
        env.showTextEvent(shown);
    // Stored after a rise too, so a lifestone that has healed to a threshold or above warns again
    // when it next falls below it.
    lastLifestoneRatio = ratio;
    return shown;
}

// ---------------------------------------------------------------- recruits

RecruitClient* PlayerCovenantClient::getRecruit(int slot) const
{
    return slot >= 0 && slot < recruits.count() ? recruits[size_t(slot)] : nullptr;
}

// Gives the first matching slot. The number -1 is not treated specially: it matches a recruit
// whose entityNumber is still at its default.
int PlayerCovenantClient::findRecruitNumber(int entityNumber) const
{
    for (int slot = 0; slot < recruits.count(); ++slot)
        if (recruits[size_t(slot)] && recruits[size_t(slot)]->entityNumber == entityNumber)
            return slot;
    return -1;
}

int PlayerCovenantClient::findRecruit(const EntityClient* entity) const
{
    return entity ? findRecruitNumber(entity->entityNumber) : -1;
}

bool PlayerCovenantClient::isSpecialRecruitEntity(const EntityClient* entity) const
{
    // Without the first test an entity numbered -1 would pass for a candidate that is not there.
    return potentialRecruit->entityNumber != -1 && entity && entity->entityNumber == potentialRecruit->entityNumber;
}

// Appends without clearing the list. The value carries the slot as text because empty slots are
// skipped: with slots 0 and 2 filled, the second line has the value "2", not its place in the
// list.
void PlayerCovenantClient::getRecruitList(Array<Info>& list) const
{
    for (int slot = 0; slot < recruits.count(); ++slot)
        if (const RecruitClient* recruit = recruits[size_t(slot)]) {
            Info info;
            info.text = recruit->name;
            info.value = formatString("%d", slot);
            list.push_back(info);
        }
}

void PlayerCovenantClient::markRecruitsStale()
{
    for (RecruitClient* recruit : recruits)
        if (recruit)
            recruit->stale = true;
}

// Empties the slot instead of removing it, so the other recruits keep their slot numbers.
void PlayerCovenantClient::deleteStaleRecruits()
{
    for (RecruitClient*& recruit : recruits)
        if (recruit && recruit->stale) {
            delete recruit;
            recruit = nullptr;
        }
}

CovenantClient* PlayerCovenantClient::getCovenant() const
{
    return env.getCovenant ? env.getCovenant(index) : nullptr;
}

bool PlayerCovenantClient::hasAllyBeingRaided() const
{
    auto* self = const_cast<PlayerCovenantClient*>(this);
    const int count = clientCovenantCount();
    for (int i = 0; i < count; ++i) {
        const CovenantClient* other = env.getCovenant ? env.getCovenant(i) : nullptr;
        // The raid flag is the ally's, from its replica, while destroyed is our own: a destroyed
        // covenant gets no such alert.
        if (other && other->underRaid && !destroyed && self->hasProtectionPact(i))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- offers

void PlayerCovenantClient::fitOffers()
{
    // Run before an offer is indexed, since the covenant list can change size and clearOffers
    // leaves the list empty. Shrinking drops the offers at the end.
    const int count = clientCovenantCount();
    if (incomingOffers.count() != count)
        incomingOffers.resize(size_t(count));
}

// Replaces any earlier offer from that covenant. An offer with no items is stored without a sound
// and is not pending. An index outside the current covenant list is dropped silently.
void PlayerCovenantClient::setIncomingOffer(int covenantIndex, const ClientCovenantOffer& offer)
{
    fitOffers();
    if (covenantIndex < 0 || covenantIndex >= incomingOffers.count())
        return;
    if (!offer.items.empty() && env.playSound)
        env.playSound(treatyRequestSound);
    incomingOffers[size_t(covenantIndex)] = offer;
}

ClientCovenantOffer PlayerCovenantClient::getIncomingOffer(int covenantIndex)
{
    fitOffers();
    if (covenantIndex < 0 || covenantIndex >= incomingOffers.count())
        return ClientCovenantOffer();
    return incomingOffers[size_t(covenantIndex)];
}

void PlayerCovenantClient::clearIncomingOffer(int covenantIndex)
{
    fitOffers();
    // Clearing the items is enough, because findPendingOffer looks at nothing else; kind, flag and
    // value stay.
    if (covenantIndex >= 0 && covenantIndex < incomingOffers.count())
        incomingOffers[size_t(covenantIndex)].items.clear();
}

void PlayerCovenantClient::ignoreOffer(int covenantIndex)
{
    // The limit is maxCovenants and not the current count, so a mark can be set before the
    // covenant list is known. Ignoring covenant 5 with an empty list makes six entries, the first
    // five false.
    if (covenantIndex < 0 || covenantIndex >= maxCovenants)
        return;
    if (ignoredOffers.count() <= covenantIndex)
        ignoredOffers.resize(size_t(covenantIndex + 1), false);
    ignoredOffers[size_t(covenantIndex)] = true;
}

bool PlayerCovenantClient::isOfferIgnored(int covenantIndex) const
{
    return covenantIndex >= 0 && covenantIndex < ignoredOffers.count() && ignoredOffers[size_t(covenantIndex)];
}

int PlayerCovenantClient::findPendingOffer() const
{
    // Being const, this cannot call fitOffers, so the shorter of the two counts keeps the index
    // inside the list. The lowest covenant number with an open offer wins.
    const int count = std::min(clientCovenantCount(), incomingOffers.count());
    for (int i = 0; i < count; ++i)
        if (!isOfferIgnored(i) && !incomingOffers[size_t(i)].items.empty())
            return i;
    return -1;
}

// ---------------------------------------------------------------- character file and join request

void PlayerCovenantClient::saveCharacter(PackedData& stream) const
{
    // The count must come first, and empty slots are left out. No slot number is saved, so
    // recruits in slots 0 and 3 come back in 0 and 1. loadCharacter reads the fields in this
    // order.
    int filled = 0;
    for (const RecruitClient* recruit : recruits)
        filled += recruit ? 1 : 0;
    stream.writeInt(filled);
    for (const RecruitClient* recruit : recruits)
        if (recruit)
            recruit->save(stream);
    stream.writeInt(getHealth());
    stream.writeInt(getMaxHealth());
    stream.writeInt(getStat(CovenantStat::Money));
    stream.writeString(name);
    stream.writeInt(leadingInfluenceCovenant);
    stream.writeInt(leadingPowerCovenant);
    funStatTotals.save(stream);
    stats.save(stream);
}

bool PlayerCovenantClient::loadCharacter(int version, PackedData& stream)
{
    const int count = stream.readInt();
    // The limit is the record cap and not this covenant's slots, so a file with more recruits than
    // fit can still be read to its end.
    if (stream.hasReadError() || count < 0 || count > maxRecruitRecords || int64_t(count) * 64 > stream.getBitsLeft())
        return refuse(stream, "recruit records", count);
    for (int j = 0; j < count; ++j) {
        auto* recruit = new RecruitClient;
        if (!recruit->load(version, stream)) {
            delete recruit;
            return false;
        }
        // Records beyond the list are read and dropped.
        if (j < recruits.count()) {
            // Frees the recruit the slot held before. Slots beyond the number of records keep
            // theirs.
            delete recruits[size_t(j)];
            recruits[size_t(j)] = recruit;
        } else {
            delete recruit;
        }
    }
    // Six records read into four slots count as four.
    recruitCount = std::min(count, recruits.count());
    setHealth(stream.readInt());
    setMaxHealth(stream.readInt());
    setStat(CovenantStat::Money, stream.readInt());
    name = stream.readString();
    leadingInfluenceCovenant = stream.readInt();
    leadingPowerCovenant = stream.readInt();
    funStatTotals.load(stream);
    stats.load(stream);
    if (stream.hasReadError())
        return false;
    // Set only after everything was read, because writeCharacterData sends the recruits and
    // statistics on the strength of this flag.
    characterDataLoaded = true;
    return true;
}

void PlayerCovenantClient::writeCharacterData(PackedData& stream) const
{
    stream.writeString(name);
    // Each optional part follows a flag, so the reader knows whether to expect it. A stash that
    // was not loaded is sent as absent, not as empty.
    stream.writeBool(stashLoaded);
    if (stashLoaded)
        inventory->write(stream, false);
    stream.writeBool(characterDataLoaded);
    if (!characterDataLoaded)
        return;
    int filled = 0;
    for (const RecruitClient* recruit : recruits)
        filled += recruit ? 1 : 0;
    stream.writeInt(filled);
    for (int slot = 0; slot < recruits.count(); ++slot)
        if (const RecruitClient* recruit = recruits[size_t(slot)]) {
            // Unlike in the character file, the slot goes before each recruit, so gaps between
            // slots are preserved.
            stream.writeInt(slot);
            recruit->write(stream);
        }
    stats.writePackedData(stream);
    stream.writeInt(getHealth());
    stream.writeInt(getMaxHealth());
}

// ---------------------------------------------------------------- the covenant stash

const char* const PlayerCovenantClient::stashFileName = "chars/covenant.sav";

bool PlayerCovenantClient::saveStash()
{
    FileSystem* files = FileSystem::instance();
    // Set by loadStash when the file could not be read, had a version outside the range or held
    // damaged items. Saving then would replace items that may still be recoverable.
    if (stashRefused) {
        logError("The covenant stash %s could not be read; it is kept and not saved over\n", stashFileName);
        return false;
    }
    if (!files)
        return false;
    PackedData stream;
    // Comes first so that loadStash can refuse a version before it touches the inventory.
    stream.writeInt(stashVersion);
    inventory->write(stream, true);
    if (!files->savePackedData(stashFileName, DirWritableUser, stream)) {
        logWarning("The covenant stash was not saved to %s\n", stashFileName);
        return false;
    }
    return true;
}

bool PlayerCovenantClient::loadStash()
{
    FileSystem* files = FileSystem::instance();
    // A missing file leaves both flags unset: the stash does not count as loaded, but saveStash
    // may create the file.
    if (!files || !files->fileExists(stashFileName, DirWritableUser))
        return false;
    PackedData stream;
    if (!files->loadPackedData(stashFileName, DirWritableUser, stream)) {
        logError("The covenant stash %s cannot be read\n", stashFileName);
        stashRefused = true;
        return false;
    }
    stream.rewind();
    const int version = stream.readInt();
    if (stream.hasReadError() || version < 1 || version > stashVersion) {
        logError("The covenant stash %s has version %d; this program reads up to %d. It was not loaded\n",
                 stashFileName, version, stashVersion);
        stashRefused = true;
        return false;
    }
    // Reads straight into the live inventory, so after a failure its contents no longer stand for
    // the file; stashRefused then stops saveStash from writing them over it.
    if (!inventory->read(stream, true, true, GameRules::saveFormatVersion)) {
        logError("The covenant stash %s is damaged and was not loaded\n", stashFileName);
        stashRefused = true;
        return false;
    }
    stashLoaded = true;
    return true;
}
