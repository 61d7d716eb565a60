// The tests of the widget conditions: one function per condition, found by
// value in a table made from the condition list, so that checkCondition is a
// single indexed call. Each test reads the client's state directly and
// answers false when the object it asks about does not exist.

#include <algorithm>
#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/GlobalStats.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/UserProfile.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/UserVarSystem.h"
#include "items/ItemBase.h"
#include "net/MasterServerClient.h"
#include "platform/PlatformSystem.h"
#include "render/GraphicsSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "skills/SkillDefinition.h"
#include "ui/MiniMap.h"
#include "ui/UIMenu.h"
#include "ui/UISkillSlot.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"
#include "world/World.h"

// The widget fields the tests read.
struct UIWidgetConditionAccess {
    static const UIWidget* parent(const UIWidget& w) { return w.parentWidget_; }
    // The text, variable and name readers return references into the widget, so a result is good
    // only as long as the widget lives and its field is not reassigned.
    static const UserVarHandle& userVar(const UIWidget& w) { return w.userVar_; }
    static const String& text(const UIWidget& w) { return w.text_; }
    static const String& pendingValue(const UIWidget& w) { return w.pendingUserVarValue_; }
    static const String& conditionText(const UIWidget& w) { return w.conditionText_; }
    static const String& unlockName(const UIWidget& w) { return w.unlockName_; }
    static int entityIndex(const UIWidget& w) { return w.entityIndex_; }
    static int subMenuIndex(const UIWidget& w) { return w.subMenuIndex_; }
};

namespace {

using Access = UIWidgetConditionAccess;
using ConditionTest = bool (*)(const UIWidget&);

// ---- shared readings ----

bool namedVarBool(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    // A missing variable system reads as false. Tests that negate this reading, such as
    // newCharacter and the two relation tests, therefore answer true in that case.
    return vars && vars->getBool(name);
}

int namedVarInt(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    // Without the variable system the number is 0, so callers can compare the result without a
    // check of their own.
    return vars ? vars->getInt(name) : 0;
}

String namedVarText(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getString(name) : String();
}

bool boundVar(const UIWidget& w)
{
    // The variable tests ask this first and stop there when the widget binds nothing. Without it,
    // an unbound handle's reading could happen to equal the text it is compared with and pass.
    return Access::userVar(w).isValid(false);
}

// Equal to text once every "$$" of text is left out; compares in place.
bool equalsWithoutMarkers(const String& value, const String& text)
{
    // Two cursors walk the strings: t over text, skipping markers, and v over value, which moves
    // only on a matched character. With value "Gold" and text "$$Gold", t jumps from 0 to 2, then
    // four characters match and v ends at 4.
    size_t v = 0;
    for (size_t t = 0; t < text.size();) {
        // Only a full pair is a marker. A lone '$', also one at the very end, is compared like any
        // other character, and in "$$$5" the first two are skipped and "$5" is compared. Pairs in
        // value are not skipped.
        if (text[t] == '$' && t + 1 < text.size() && text[t + 1] == '$') {
            t += 2;
            continue;
        }
        // The size check comes first because value may run out while text still has characters,
        // and reading past its end must not happen.
        if (v >= value.size() || value[v] != text[t])
            return false;
        ++v;
        ++t;
    }
    // Text is used up here, so what is left in value is a difference: "Gold1" against "Gold" stops
    // with v at 4 and size 5, which is false. An empty value equals a text that is empty or made
    // of markers alone.
    return v == value.size();
}

int difficultyStart(WorldDifficultyLevel level)
{
    GameRules* rules = GameRules::instance();
    // Without rules every difficulty starts at 0, so belowDifficultyMinLevel is then false for a
    // widget level of 1 or more.
    return rules ? rules->getDifficultyMonsterLevelStart(level) : 0;
}

bool clientMultiplayer()
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    return client && client->isMultiplayer();
}

// The game server of this process, as the network system knows it.
bool serverMultiplayer()
{
    const NetworkSystem* net = NetworkSystem::instance();
    // Both parts are needed: a started server may also be serving a game that is not multiplayer,
    // which isServer accepts and this does not.
    return net && net->isLocalServerStarted() && net->isLocalServerMultiplayer();
}

// The level a difficulty test compares: the widget's text as a number, 1 when that is 0.
int levelOfText(const UIWidget& w)
{
    const int n = Access::text(w).toInt();
    // Only an exact 0 is replaced; a negative number passes through unchanged.
    return n == 0 ? 1 : n;
}

DatabaseEntry* worldEntry()
{
    World* world = World::instance();
    Database* database = Database::instance();
    // An empty world name is treated as no world, so the database is not asked for an entry
    // without a name.
    if (!world || !database || world->getWorldName().empty())
        return nullptr;
    // The world's own database entry is found by the world's name. hasStoryVoice and scoreTrophy
    // read their settings from it and must handle null.
    return database->getEntry(world->getWorldName());
}

int playerStat(const PlayerClient& player, CharacterStat stat)
{
    return player.stats.getStat(int(stat));
}

// The local player's selected target (the last one too), null without either.
EntityClient* selectedEntity()
{
    const PlayerClient* player = localPlayer();
    GameClient* game = GameClient::instance();
    // The selection is held as an entity number and looked up again on each call, so the pointer
    // is meant for immediate use and callers check it for null every time.
    return player && game ? game->getEntity(player->getSelectedEntnum(true)) : nullptr;
}

// The item in one of the local player's equipment slots.
const ItemBase* equipped(const PlayerClient& player, int slot)
{
    // A player without an inventory object looks the same as one with an empty slot: both give
    // null.
    return player.inventory ? player.inventory->getItem(int(InventoryGroupIndex::Equipment), slot) : nullptr;
}

// Runs test on the items worn by the local player and stops at the first that passes. Empty slots
// are skipped, so test gets a real item and needs no null check. The test is a template parameter
// so that each caller can pass a small lambda.
template <typename Test>
bool anyEquipped(Test test)
{
    // No player gives false, the same answer as a player who wears nothing that passes. A caller
    // that negates the result, as nothingEquipped does, has to check for the player itself.
    const PlayerClient* player = localPlayer();
    if (!player)
        return false;
    for (int slot = 0; slot < equipedLocationCount; ++slot)
        if (const ItemBase* item = equipped(*player, slot); item && test(*item))
            return true;
    return false;
}

// ---- the tests, in value order ----

bool never(const UIWidget&)
{
    // Besides being a plain answer, this is the filler of the table: a condition without a row
    // ends up here instead of at a null function pointer.
    return false;
}

bool always(const UIWidget&)
{
    return true;
}

// ---- the town's supplies: a quest that spoils the food or drink, and world
// modifiers, raise the price factor above 1 while the supply is short.

bool foodSupplyLow(const UIWidget&)
{
    const GameClient* game = GameClient::instance();
    // The comparison is strict, so the normal factor of 1.0 is not a shortage, while 1.25 is. The
    // drink and item tests work the same way on their own factors.
    return game && game->FoodPriceMult > 1.0f;
}

bool drinkSupplyLow(const UIWidget&)
{
    const GameClient* game = GameClient::instance();
    return game && game->DrinkPriceMult > 1.0f;
}

bool itemSupplyLow(const UIWidget&)
{
    const GameClient* game = GameClient::instance();
    return game && game->ItemPriceMult > 1.0f;
}

// ---- the player's covenant; every one is false without it

PlayerCovenantClient* ownCovenant()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    // Looked up anew on each call and null when there is no front end or no covenant, so every
    // user checks it before reading a field.
    return front ? front->getPlayerCovenant() : nullptr;
}

bool outstandingDiplomacyRequest(const UIWidget&)
{
    const PlayerCovenantClient* covenant = ownCovenant();
    const PlayerClient* player = localPlayer();
    // The two sources are independent: a player's trade request is enough by itself, even when the
    // player has no covenant.
    return (covenant && covenant->hasPendingOffer()) || (player && player->hasTradeRequest());
}

bool beingRaided(const UIWidget&)
{
    const PlayerCovenantClient* covenant = ownCovenant();
    return covenant && covenant->beingRaided;
}

bool beingRaidedOrAttacked(const UIWidget&)
{
    const PlayerCovenantClient* covenant = ownCovenant();
    return covenant && (covenant->beingRaided || covenant->underAttack);
}

bool friendBeingRaided(const UIWidget&)
{
    const PlayerCovenantClient* covenant = ownCovenant();
    return covenant && covenant->hasAllyBeingRaided();
}

bool atWar(const UIWidget&)
{
    GameClient* game = GameClient::instance();
    const PlayerCovenantClient* own = ownCovenant();
    // Until the first update is done the answer stays false, whatever the covenant replicas hold
    // at that time.
    if (!game || !own || !game->isFirstUpdateDone())
        return false;
    // Asks each of the other replicas whether it is at war with the player's covenant, rather than
    // asking the player's covenant about them. Slots that have no replica are skipped.
    for (int k = 0; k < game->getCovenantCount(); ++k)
        if (CovenantClient* covenant = game->getCovenant(k, false); covenant && covenant->isAtWarWith(own->index))
            return true;
    return false;
}

bool hostileTreaty(CovenantTreaty treaty)
{
    // A raid counts as hostile just as war does; no other treaty value does.
    return treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid;
}

// The widget's covenant is the player's own or one at war with it.
bool importantCovenant(const UIWidget& w)
{
    GameClient* game = GameClient::instance();
    const PlayerCovenantClient* own = ownCovenant();
    CovenantClient* covenant = game ? game->getCovenant(w.getCovenantIndex(), false) : nullptr;
    // The player's covenant is needed here as a replica in the game's list, because treaties are
    // read from that type. If either replica is absent the answer is false, even when the widget
    // shows the player's own covenant.
    CovenantClient* ownReplica = game && own ? game->getCovenant(own->index, false) : nullptr;
    if (!covenant || !ownReplica)
        return false;
    const int index = w.getCovenantIndex();
    // The treaty is read from both sides, so hostility recorded by only one of the two covenants
    // is enough.
    return index == own->index || hostileTreaty(covenant->getTreaty(own->index)) ||
           hostileTreaty(ownReplica->getTreaty(index));
}

bool raiding(const UIWidget&)
{
    const PlayerCovenantClient* covenant = ownCovenant();
    return covenant && covenant->raiding;
}

bool potentialRecruit(const UIWidget&)
{
    const PlayerCovenantClient* covenant = ownCovenant();
    const PlayerClient* player = localPlayer();
    return covenant && player && covenant->isSpecialRecruitEntity(player->getTargetEntity(false));
}

// ---- the user profile and the statistics of all characters

const UserProfile* profile()
{
    const GameClient* game = GameClient::instance();
    // Null both without a game and without a loaded profile. userLoaded is just this check, and
    // the other profile tests begin with it.
    return game ? game->getUserProfile() : nullptr;
}

bool userPoints(const UIWidget&)
{
    // These are the points kept in the user profile; skillPoints reads the same stat from the
    // character in play.
    return profile() && profile()->getStat(int(CharacterStat::SkillPointsLeft)) > 0;
}

bool userLoaded(const UIWidget&)
{
    return profile() != nullptr;
}

bool unlocked(const UIWidget& w)
{
    const String& name = Access::unlockName(w);
    const GlobalStats* global = GlobalStats::instance();
    const PlayerClient* player = localPlayer();
    // Any one of three records will do: the profile's unlocks, the global statistics, or the
    // current character having killed, or been killed by, something of that name at least once.
    // specificUnlockUnlocked is the narrow form and looks at the profile alone.
    return (profile() && profile()->isUnlocked(name)) || (global && global->hasUnlock(name)) ||
           (player && (player->getKillCount(name) > 0 || player->getDeathCount(name) > 0));
}

bool bestTrophy(const UIWidget& w, const char* trophy, const char* next)
{
    const String& named = Access::conditionText(w);
    // The condition text names the adventure when it is set; otherwise the name comes from the
    // widget's bound variable. A widget can thus follow a changing choice by leaving its condition
    // text empty.
    const String adventure = named.empty() ? Access::userVar(w).getString() : named;
    // The next higher trophy is passed along with the asked one, so that the profile can tell the
    // best trophy from one that has since been surpassed.
    return profile() && profile()->hasAdventureTrophy(adventure, trophy, next);
}
bool bestTrophyBronze(const UIWidget& w)
{
    return bestTrophy(w, "Bronze", "Silver");
}
bool bestTrophySilver(const UIWidget& w)
{
    return bestTrophy(w, "Silver", "Gold");
}
bool bestTrophyGold(const UIWidget& w)
{
    return bestTrophy(w, "Gold", "");
}

bool classWonAdventure(const UIWidget&)
{
    // World and class come from user variables, not from World or PlayerClient, so the test can
    // answer while neither exists.
    return profile() && profile()->adventureHasName(profile()->findAdventure(namedVarText("WorldName")),
                                                    namedVarText("PlayerClass"));
}

bool tutorialRecommended(const UIWidget&)
{
    // Either unlock alone is enough to end the recommendation, and without a profile nothing is
    // recommended.
    return profile() && !profile()->isUnlocked("TutorialCompleted") && !profile()->isUnlocked("Adventure2");
}

bool newBeastiaryUnlocked(const UIWidget&)
{
    // Stays empty without a profile, so the search below then finds nothing and the answer is
    // false.
    String text;
    if (profile())
        profile()->checkUnlocks(text);
    // find gives a position, and 0 is a valid one: a match at the very start counts, so the test
    // has to be >= 0 and not > 0.
    return text.find("BeastiaryEntryUnlock") >= 0;
}

bool anyUnlockContains(const char* part)
{
    if (!profile())
        return false;
    // Looks for part anywhere inside each unlock name, with no regard to where it stands, so a new
    // unlock whose name happens to contain the word also turns the condition on.
    for (const String& name : profile()->getUnlocks())
        if (name.find(part) >= 0)
            return true;
    return false;
}
bool newAwardUnlocked(const UIWidget&)
{
    // A super secret counts as an award too, so whenever newSuperSecretUnlocked is true this is
    // true as well.
    return anyUnlockContains("Award") || anyUnlockContains("SuperSecret");
}
bool newSuperSecretUnlocked(const UIWidget&)
{
    return anyUnlockContains("SuperSecret");
}

bool specificUnlockUnlocked(const UIWidget& w)
{
    return profile() && profile()->isUnlocked(Access::unlockName(w));
}

bool haveUserAdventureSave(const UIWidget&)
{
    FileSystem* files = FileSystem::instance();
    const GameClient* game = GameClient::instance();
    const String user = game ? game->getUserName() : String();
    // A client joined to someone else's multiplayer game gets false before any file is looked for;
    // the host of a game and a single player go on to the file check.
    if (user.empty() || !files || (clientMultiplayer() && !serverMultiplayer()))
        return false;
    // The save is recognized by name only, from the user's name and the "wld" extension under
    // "Chars" in the user's writable folder. The file is not opened, so its contents play no part.
    return files->fileExists(FileSystem::makeFileName("Chars", user, "wld", true), DirWritableUser);
}

// The challenge modes open once some character reached level 25.
bool canPlayChallenge(const UIWidget&)
{
    const GlobalStats* global = GlobalStats::instance();
    String leader;
    // Level starts at 0 so that missing global statistics lead to false below.
    int level = 0;
    if (global)
        global->getStatLeader(StatType::GlobalNormal, int(CharacterStat::Level), leader, level);
    // A best level of 24 still answers false and 25 answers true. Three conditions, for hardcore,
    // cursed and loner play, share this function in the table, so a change here moves all of them.
    return level > 24;
}

bool showingItems(const UIWidget&)
{
    const UISystem* system = UISystem::instance();
    return system && system->isShowItemsKeyDown();
}

bool miniMapOn(const UIWidget&)
{
    const MiniMap* map = MiniMap::instance();
    return map && map->isOn();
}

bool parentWidgetSelected(const UIWidget& w)
{
    // A widget without a parent answers false, here and in the visibility test below.
    return Access::parent(w) && Access::parent(w)->isSelected();
}

bool parentWidgetVisible(const UIWidget& w)
{
    return Access::parent(w) && Access::parent(w)->isVisible(false);
}

bool parentSkillIsPassive(const UIWidget& w)
{
    // The cast gives null for a missing parent as well as for a parent that is not a skill slot,
    // so one check below covers both.
    const auto* slot = dynamic_cast<const UISkillSlot*>(Access::parent(w));
    return slot && slot->getSkill() && slot->getSkill()->Passive;
}

bool textMatchesUserVar(const UIWidget& w)
{
    // The markers are ignored on the widget's side only: text "$$Easy" matches a variable holding
    // "Easy", while a variable holding "$$Easy" does not match it.
    return boundVar(w) && equalsWithoutMarkers(Access::userVar(w).getString(), Access::text(w));
}

bool statMaxed(const UIWidget& w)
{
    return w.isStatMaxed();
}

bool baseStatAtMin(const UIWidget& w)
{
    return w.isBaseStatAtMin();
}

bool submenuSelected(const UIWidget& w)
{
    // The widget's own sub menu index is compared with the one the menu has selected, so several
    // widgets of one menu can each stand for a different page.
    return w.getMenu() && w.getMenu()->getSelectedSubMenuIndex() == Access::subMenuIndex(w);
}

bool userVarSet(const UIWidget& w)
{
    return boundVar(w) && Access::userVar(w).getBool();
}

bool userVarNotSet(const UIWidget& w)
{
    // Being the plain negation, this is true for a widget that binds no variable at all, unlike
    // the other variable tests here.
    return !userVarSet(w);
}

bool userVarHasValue(const UIWidget& w)
{
    return boundVar(w) && !Access::userVar(w).getString().empty();
}

bool userVarDeleteVerification(const UIWidget& w)
{
    // The whole value must be the word, in any case: "DELETE" passes, "delete it" does not.
    return boundVar(w) && Access::userVar(w).getString().compareNoCase("delete") == 0;
}

bool clientValid(const UIWidget& w)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    // The widget's entity index is used here as the number of a player to look up, and -1 as the
    // answer means that there is none.
    return client && client->getServerPlayerEntnum(Access::entityIndex(w)) != -1;
}

bool multiplayerClientValid(const UIWidget& w)
{
    return clientMultiplayer() && clientValid(w);
}

bool canResumeGame(const UIWidget&)
{
    return !namedVarText("resumeGameChar").empty();
}

bool canPlayDifficulty(WorldDifficultyLevel level, const char* beatVar)
{
    // Either way in is enough: with a start of 50, a level 50 character passes by level, and a
    // level 40 one passes if the variable says the difficulty before was beaten. The callers pass
    // the variable of the difficulty just below their own.
    return namedVarInt("ParsedCharacterLevel") >= difficultyStart(level) || namedVarBool(beatVar);
}

bool canPlayChampion(const UIWidget&)
{
    return canPlayDifficulty(WorldDifficultyLevel::Champion, "ParsedCharacterBeatNormal");
}

bool canPlayElite(const UIWidget&)
{
    return canPlayDifficulty(WorldDifficultyLevel::Elite, "ParsedCharacterBeatChampion");
}

bool canPlayLegendary(const UIWidget&)
{
    return canPlayDifficulty(WorldDifficultyLevel::Legendary, "ParsedCharacterBeatElite");
}

bool lostGame(const UIWidget&)
{
    GameClient* game = GameClient::instance();
    return game && game->isAdventureLost();
}

bool wonGame(const UIWidget&)
{
    GameClient* game = GameClient::instance();
    return game && game->isAdventureWon();
}

// True when some pair of covenant slots i <= k passes the test; a slot
// without a replica passes nothing.
template <typename PairTest>
bool anyCovenantPair(PairTest test)
{
    GameClient* game = GameClient::instance();
    // The slot count is held to maxCovenants, so that neither loop goes beyond the slots a
    // covenant can have even if the game reports more.
    const int count = game ? std::min(game->getCovenantCount(), int(CovenantBase::maxCovenants)) : 0;
    // Each pair is visited once, seen from its lower slot: with three slots the order is 0-0, 0-1,
    // 0-2, 1-1, 1-2, 2-2. Only slot i needs a replica; slot k is passed as a number, and its own
    // record of the relation is not read.
    for (int i = 0; i < count; ++i)
        if (CovenantClient* covenant = game->getCovenant(i, false))
            for (int k = i; k < count; ++k)
                if (test(*covenant, k))
                    return true;
    return false;
}

// With the relations view unsimplified both always show; simplified, only
// while some pair of covenants has such a line to draw.
bool showTreaties(const UIWidget&)
{
    // The variable is checked first, so the walk over the pairs runs only in the simplified view.
    // Any treaty other than peace counts, not just the hostile ones.
    return !namedVarBool("rel_simplify") ||
           anyCovenantPair([](CovenantClient& c, int k) { return c.getTreaty(k) != CovenantTreaty::Peace; });
}

bool showTradeRoutes(const UIWidget&)
{
    return !namedVarBool("rel_simplify") ||
           anyCovenantPair([](CovenantClient& c, int k) { return c.getTradeRoute(k) != TradeRoute::None; });
}

WorldDifficultyLevel chosenDifficulty()
{
    // The difficulty is the one named in the user variable, not one asked of the running world.
    return worldDifficultyLevelFromName(namedVarText("WorldDifficultyLevel"));
}

bool belowDifficultyMinLevel(const UIWidget& w)
{
    return levelOfText(w) < difficultyStart(chosenDifficulty());
}

bool outOfDifficultyRange(const UIWidget& w)
{
    const int n = levelOfText(w);
    const WorldDifficultyLevel d = chosenDifficulty();
    // The start itself belongs to the range: with a start of 50, level 49 is out and 50 is in.
    if (n < difficultyStart(d))
        return true;
    // Legendary has no difficulty after it and so no upper end. This must stay ahead of the line
    // below, which would otherwise step past it to a level that is not a difficulty.
    if (d == WorldDifficultyLevel::Legendary)
        return false;
    // The upper end is the start of the next difficulty and still belongs to the range: with
    // starts of 50 and 100, a level of 100 is in and 101 is out. The step by one relies on the
    // difficulties being numbered in rising order without gaps.
    return n > difficultyStart(WorldDifficultyLevel(int(d) + 1));
}

bool canReturnToGame(const UIWidget&)
{
    GameClient* game = GameClient::instance();
    // Needs a running game that is not lost. A won game still allows the return.
    return game && !game->isAdventureLost();
}

bool userVarMatchesDefault(const UIWidget& w)
{
    // What the variable holds now is compared with the value the widget keeps pending for it; a
    // difference in case does not count.
    return boundVar(w) && Access::userVar(w).getString().compareNoCase(Access::pendingValue(w)) == 0;
}

bool validDatabaseEntry(const UIWidget& w)
{
    Database* database = Database::instance();
    if (!database || !boundVar(w))
        return false;
    const String name = Access::userVar(w).getString();
    // An empty name is refused before the lookup, so an unfilled variable is never taken for an
    // entry.
    return !name.empty() && database->getEntry(name) != nullptr;
}

bool isWindows(const UIWidget&)
{
    PlatformSystem* platform = PlatformSystem::instance();
    return platform && platform->isWindows();
}

bool isMac(const UIWidget&)
{
    PlatformSystem* platform = PlatformSystem::instance();
    return platform && platform->isMac();
}

bool adventureTimed(const UIWidget&)
{
    World* world = World::instance();
    // A factor of exactly 1.0 changes no score and counts as untimed; only a bonus above it makes
    // the adventure a timed one.
    return world && world->getTimeScoreMult(Time()) > 1.0f;
}

bool multiLanguageSupport(const UIWidget&)
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return false;
    Array<Info> languages;
    // The list is filled by whoever answers this command; if nobody does, it stays empty and the
    // answer is false.
    commands->getInfo("getSupportedLanguages", languages);
    // One language alone gives nothing to choose from, so at least two are needed.
    return languages.size() > 1;
}

bool hasStoryVoice(const UIWidget&)
{
    DatabaseEntry* entry = worldEntry();
    return entry && !entry->getString("VoiceFile").empty();
}

bool isMultiplayer(const UIWidget&)
{
    // Client and server are checked separately, so this holds for a player who joined, for a host,
    // and for a process that only runs a multiplayer server.
    return clientMultiplayer() || serverMultiplayer();
}

bool isMultiplayerServer(const UIWidget&)
{
    return serverMultiplayer();
}

bool isServer(const UIWidget&)
{
    const NetworkSystem* net = NetworkSystem::instance();
    // Any started local server counts, also one that is not multiplayer; isMultiplayerServer is
    // the stricter test.
    return net && net->isLocalServerStarted();
}

bool canGetMoreInternetServers(const UIWidget&)
{
    const MasterServerClient* master = MasterServerClient::instance();
    return master && master->canRequestServerList();
}

bool canSearchForServer(const UIWidget&)
{
    const MasterServerClient* master = MasterServerClient::instance();
    return master && master->canSearchServer();
}

bool noServersFound(const UIWidget&)
{
    const MasterServerClient* master = MasterServerClient::instance();
    return master && master->hasNoServersFound();
}

bool isMultiplayerClient(const UIWidget&)
{
    return clientMultiplayer();
}

bool isMultiplayerClientOnly(const UIWidget&)
{
    // Leaves out the host, who is a multiplayer client and the server at once.
    return clientMultiplayer() && !serverMultiplayer();
}

bool multiplayerUIPath(const UIWidget&)
{
    return namedVarBool("MultiplayerUIPath");
}

bool newWorldUIPath(const UIWidget&)
{
    return namedVarBool("NewWorldUIPath");
}

bool editorFullLevelMode(const UIWidget&)
{
    return namedVarBool("EditorFullLevel");
}

bool fullUseSlots(const UIWidget&)
{
    return namedVarBool("fullUseSlots");
}

bool newCharacter(const UIWidget&)
{
    // A variable that was never set to true reads as a new character, and so does a missing
    // variable system.
    return !namedVarBool("CharacterLoaded");
}

// ---- the local player ----

bool attributePoints(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && playerStat(*player, CharacterStat::AttributePointsLeft) > 0;
}

bool skillPoints(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && playerStat(*player, CharacterStat::SkillPointsLeft) > 0;
}

bool lowMana(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    // This is not a share of the mana bar: it asks whether the player has too little power for the
    // skill at that one place. With no skill there, or no server entity, the answer is false.
    return player && player->getServerEntity() && player->getSkill(0, 1) && !player->hasPowerForSkill(0, 1);
}

bool nearLevelUp(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    if (!player)
        return false;
    // The threshold is nine tenths of the needed experience, rounded up, and must be exceeded.
    // With 1005 needed, 904.5 becomes 905, so 905 points are still false and 906 are true.
    const double needed = std::ceil(0.9 * double(playerStat(*player, CharacterStat::XpNeeded)));
    return double(playerStat(*player, CharacterStat::Xp)) > needed;
}

bool gateMapOn(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->getActionMode() == 14;
}

bool itemSet(int set)
{
    const PlayerClient* player = localPlayer();
    // Weapon sets count from 0 while the conditions count from 1, so ItemSet1 asks for set 0 and
    // ItemSet2 for set 1.
    return player && player->weaponSet == set;
}

bool itemSet1(const UIWidget&)
{
    return itemSet(0);
}
bool itemSet2(const UIWidget&)
{
    return itemSet(1);
}

bool nothingEquipped(const UIWidget&)
{
    // The player is checked first because anyEquipped is also false without one, and its negation
    // alone would then report an undressed player who does not exist. The lambda accepts every
    // item, so a single worn piece is enough for false.
    return localPlayer() && !anyEquipped([](const ItemBase&) { return true; });
}

// The client's class against one of the rules' classes by name; a name the
// rules do not know matches nothing.
bool playerClass(const char* name)
{
    const PlayerClient* player = localPlayer();
    const GameRules* rules = GameRules::instance();
    // The name is looked up before its index is asked for, so that whatever index an unknown name
    // would give is never compared with the player's.
    if (!player || !rules || !rules->findClass(name))
        return false;
    return player->classIndex == rules->getClassIndex(name);
}

bool playerWarrior(const UIWidget&)
{
    return playerClass("Warrior");
}
bool playerRogue(const UIWidget&)
{
    return playerClass("Rogue");
}
bool playerPriest(const UIWidget&)
{
    return playerClass("Priest");
}
bool playerMage(const UIWidget&)
{
    return playerClass("Mage");
}

bool hardcore(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->isHardcoreMode();
}

bool canResurrect(const UIWidget&)
{
    PlayerClient* player = localPlayer();
    // Hardcore is settled first and always refuses. After it, a player in neither hardcore mode
    // may always resurrect, and a semi-hardcore one only while the stat below is above 0.
    if (!player || player->isHardcoreMode())
        return false;
    return !player->isSemiHardcoreMode() || player->getStat(CharacterStat(2)) > 0;
}

bool cursed(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->isCursed();
}

bool lonerChallenge(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->isLonerChallengeMode();
}

bool hasTeleportStone(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->hasPlayerFlag68();
}

bool scoreTrophy(const char* minScoreKey)
{
    const PlayerClient* player = localPlayer();
    const DatabaseEntry* entry = worldEntry();
    // The world must award trophies at all, and reaching the minimum exactly is enough: 5000
    // points meet a minimum of 5000. A missing key counts as a minimum of 0. Each trophy is tested
    // by itself, so a score good for gold can make the lower two true as well, unlike the
    // bestTrophy tests.
    return player && entry && entry->getBool("AwardTrophy") &&
           playerStat(*player, CharacterStat::Score) >= entry->getInt(minScoreKey, 0);
}

bool scoreTrophyBronze(const UIWidget&)
{
    return scoreTrophy("BronzeTrophyMinScore");
}
bool scoreTrophySilver(const UIWidget&)
{
    return scoreTrophy("SilverTrophyMinScore");
}
bool scoreTrophyGold(const UIWidget&)
{
    return scoreTrophy("GoldTrophyMinScore");
}

bool livesLeft(const UIWidget&)
{
    const GameRules* rules = GameRules::instance();
    // Where lives are not limited the answer is true at once, even without a player; only with the
    // rule on does the count matter.
    if (!rules || rules->getString("LimitedLives").toInt() == 0)
        return true;
    const PlayerClient* player = localPlayer();
    return player && playerStat(*player, CharacterStat::Lives) > 0;
}

bool itemAlmostBroken(const UIWidget&)
{
    return anyEquipped([](const ItemBase& item) { return item.isDurabilityLow(); });
}

bool itemBroken(const UIWidget&)
{
    return anyEquipped([](const ItemBase& item) { return item.isBroken(); });
}

bool stayStill(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->isStayStillDown();
}

bool tradeFinalized(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    // Agreement is kept as the version agreed to, not as a flag, so a trade that moves on
    // withdraws it without any reset: agreed at version 3 with the trade now at 4 is false until
    // the player agrees again.
    return player && player->agreedTradeVersion == player->tradeVersion;
}

bool tradeFinalizedOtherSide(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    // The partner's agreement is measured against the local player's trade version, so both sides
    // are finalized only when both have agreed to the same one.
    return player && player->partnerAgreedTradeVersion == player->tradeVersion;
}

bool hasTradeWait(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->isTradeChangedMarked();
}

bool requestingTrade(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->tradeRequestSent;
}

// Another person's player is the current target: a trade can be asked of it.
bool targetIsOtherPlayer(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    // Reads the current target directly. selectedEntity would not do here, because it also gives
    // the last target after the selection is gone.
    const EntityClient* target = player ? player->selectedTarget.get() : nullptr;
    return target && target->isOtherHumanPlayer();
}

// Another player asks the local player to trade (a covenant's offer is not this).
bool tradeRequested(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->hasTradeRequest();
}

bool weaponEquipped(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && equipped(*player, 14);
}

// The player's pet stance: true sends its pets at enemies.
bool pets(bool aggressive)
{
    const PlayerClient* player = localPlayer();
    // Having a pet is part of the test, so both stance conditions are false without one; with a
    // pet exactly one of them is true.
    return player && player->petStance == aggressive && player->hasPet();
}

bool aggressivePets(const UIWidget&)
{
    return pets(true);
}
bool defensivePets(const UIWidget&)
{
    return pets(false);
}

// ---- the widget's entity and the selected entity ----

bool selectedRarity(std::initializer_list<MonsterRarity> rarities)
{
    // Shared by the monster tests: each passes the rarities its label stands for, and the selected
    // entity matches if it has any of them. The five lists do not overlap, so at most one of these
    // conditions is true at a time.
    const EntityClient* selected = selectedEntity();
    if (!selected)
        return false;
    for (MonsterRarity rarity : rarities)
        if (selected->monsterRarity == int(rarity))
            return true;
    return false;
}

bool championMonster(const UIWidget&)
{
    return selectedRarity({MonsterRarity::Common, MonsterRarity::Uncommon});
}
bool eliteMonster(const UIWidget&)
{
    return selectedRarity({MonsterRarity::Rare, MonsterRarity::VeryRare});
}
bool uniqueMonster(const UIWidget&)
{
    return selectedRarity({MonsterRarity::Unique});
}
bool legendMonster(const UIWidget&)
{
    return selectedRarity({MonsterRarity::Legend});
}
bool bossMonster(const UIWidget&)
{
    return selectedRarity({MonsterRarity::Boss});
}

const EntityClient* selectedVendor()
{
    const EntityClient* selected = selectedEntity();
    // Gives the selected entity only if it is a vendor, so the vendor tests below need a single
    // null check for both no selection and a selection of another kind.
    return selected && selected->isVendor ? selected : nullptr;
}

bool normalVendor(const UIWidget&)
{
    const EntityClient* vendor = selectedVendor();
    // Normal means neither of the two special kinds. The ability to repair plays no part, so this
    // and vendorCanRepairItems can both be true.
    return vendor && !vendor->isGuardVendor && !vendor->isGambler;
}

bool vendorCanRepairItems(const UIWidget&)
{
    const EntityClient* vendor = selectedVendor();
    return vendor && vendor->canRepairItems;
}

bool guardVendor(const UIWidget&)
{
    const EntityClient* vendor = selectedVendor();
    return vendor && vendor->isGuardVendor;
}

bool gambler(const UIWidget&)
{
    const EntityClient* vendor = selectedVendor();
    return vendor && vendor->isGambler;
}

bool lowHealth(const UIWidget& w)
{
    // A widget with an entity is decided here and never reaches the covenant below. The check of
    // the maximum keeps the division from being by zero, and the conversion to double keeps the
    // fraction: 24 of 100 is low, 25 of 100 is not.
    if (const EntityClient* entity = w.getEntity())
        return entity->maxHealth > 0 && double(entity->health) / double(entity->maxHealth) < 0.25;
    // A covenant's widget (a lifestone bar) speaks of the covenant's health.
    GameClient* game = GameClient::instance();
    // Reached when the widget's kind yields no entity, which covers every covenant kind, since
    // getEntity answers null for those.
    const CovenantClient* covenant = game ? game->getCovenant(w.getCovenantIndex(), false) : nullptr;
    return covenant && covenant->getMaxHealth() > 0 &&
           double(covenant->getHealth()) / double(covenant->getMaxHealth()) < 0.25;
}

// ---- quests

// The bound variable's integer; false when the widget binds none.
bool boundInt(const UIWidget& w, int& value)
{
    // Leaves value untouched on failure. The quest tests chain this with &&, so their slot or id
    // is used only after it has been set; that order must be kept.
    if (!boundVar(w))
        return false;
    value = Access::userVar(w).getInt();
    return true;
}

bool questNotice(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    // True in two opposite cases: the player has no quest at all, or has one that is finished.
    return player && (player->getNumQuests() == 0 || player->hasFinishedQuest());
}

bool validSelectedQuest(const UIWidget& w)
{
    const PlayerClient* player = localPlayer();
    int slot = 0;
    // The variable holds a slot of the player's quest log here, and the parent widget must be the
    // selected one, so that of a list of entries only the chosen one answers.
    return parentWidgetSelected(w) && player && boundInt(w, slot) && player->isQuestSlotUsed(slot);
}

bool canSkipSelectedPlayerQuest(const UIWidget& w)
{
    const PlayerClient* player = localPlayer();
    int slot = 0;
    // The variable is again a slot, so it is turned into the quest's id before the question is
    // asked.
    return parentWidgetSelected(w) && player && boundInt(w, slot) && player->canSkipQuest(player->getQuestSlotId(slot));
}

bool canSkipSelectedQuest(const UIWidget& w)
{
    const PlayerClient* player = localPlayer();
    int id = 0;
    // Here the variable holds a quest id and not a slot. A result of -1 means that the quest is
    // not in the player's log, so this covers quests not taken yet, while
    // canSkipSelectedPlayerQuest covers those already taken.
    return player && boundInt(w, id) && player->findQuestSlot(id) == -1 && player->canSkipQuest(id);
}

bool townBeingAttacked(const UIWidget&)
{
    const GameClient* game = GameClient::instance();
    // The flags choose which kinds of quest count. This test and townBeingSieged switch on
    // different ones, so the two can be true independently.
    return game && game->hasQuestOfKinds(true, false, true, false);
}

bool townBeingSieged(const UIWidget&)
{
    const GameClient* game = GameClient::instance();
    return game && game->hasQuestOfKinds(false, true, false, false);
}

bool timedQuest(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->getMostUrgentQuest();
}

// The slot is a template argument because a table entry takes nothing but the widget; each number
// used in the table makes its own plain function.
template <int slot>
bool validQuest(const UIWidget&)
{
    const PlayerClient* player = localPlayer();
    return player && player->isQuestSlotUsed(slot);
}

// Like validQuest, the answer's number is fixed at compile time to fit the table. An answer exists
// when its text is not empty.
template <int answer>
bool hasQuestAnswer(const UIWidget&)
{
    const EntityClient* selected = selectedEntity();
    return selected && !selected->getQuestText(answer).empty();
}

bool hasQuestAvailable(const UIWidget&)
{
    const EntityClient* selected = selectedEntity();
    return selected && selected->hasQuestForPlayer();
}

bool tutorialQuest(const UIWidget& w)
{
    const EntityClient* selected = selectedEntity();
    return hasQuestAvailable(w) && selected && int(selected->getNpcType()) == 11;
}

bool entityValid(const UIWidget& w)
{
    return w.getEntity() != nullptr;
}

bool entityDead(const UIWidget& w)
{
    const EntityClient* entity = w.getEntity();
    return entity && entity->isDead();
}

bool entityHasHealth(const UIWidget& w)
{
    const EntityClient* entity = w.getEntity();
    return entity && entity->maxHealth > 0;
}

bool entityHasPower(const UIWidget& w)
{
    const EntityClient* entity = w.getEntity();
    return entity && entity->getMaxMana() > 0;
}

bool validTimedEvent(const UIWidget& w)
{
    const EntityClient* entity = w.getEntity();
    // For the local player the timer is read from the server's entity rather than from the
    // client's own. If that one does not exist, entity becomes null and the answer is false.
    if (entity && entity == localPlayer())
        entity = localPlayer()->getServerEntity();
    return entity && entity->getTimerType() != 0;
}

bool confirmWin(const UIWidget&)
{
    GameClient* game = GameClient::instance();
    return game && game->isConfirmWinShown();
}

bool extraTextEvents(const UIWidget&)
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics && !graphics->getTextEvents().getEvents().empty();
}

bool canFight(const UIWidget&)
{
    const EntityClient* selected = selectedEntity();
    // An entity without an archetype counts as one that can be fought; only an archetype that says
    // otherwise prevents it. hasInventory treats a missing archetype in the same way.
    return selected && (!selected->archetype || selected->archetype->CanBeHurt);
}

bool hasInventory(const UIWidget&)
{
    const EntityClient* selected = selectedEntity();
    return selected && (!selected->archetype || selected->archetype->hasAttachments);
}

bool isWarmaster(const UIWidget&)
{
    const EntityClient* selected = selectedEntity();
    return selected && int(selected->getNpcType()) == 1;
}

// ---- the table ----

struct ConditionRow {
    // Used as the index into the table, so the rows may stand in any order, but the value must lie
    // from 0 up to but not including Count.
    UICondition condition;
    ConditionTest test;
};

// Every condition with a test of its own; None and CovenantPoints name no
// test and answer never.
constexpr ConditionRow builtTests[] = {
    {UICondition::AttributePoints, attributePoints},
    {UICondition::SkillPoints, skillPoints},
    {UICondition::ParentWidgetSelected, parentWidgetSelected},
    {UICondition::ParentWidgetVisible, parentWidgetVisible},
    {UICondition::ParentSkillIsPassive, parentSkillIsPassive},
    {UICondition::TextMatchesUserVar, textMatchesUserVar},
    {UICondition::StatMaxed, statMaxed},
    {UICondition::BaseStatAtMin, baseStatAtMin},
    {UICondition::ChampionMonster, championMonster},
    {UICondition::EliteMonster, eliteMonster},
    {UICondition::UniqueMonster, uniqueMonster},
    {UICondition::LegendMonster, legendMonster},
    {UICondition::BossMonster, bossMonster},
    {UICondition::SubmenuSelected, submenuSelected},
    {UICondition::UserVarSet, userVarSet},
    {UICondition::UserVarNotSet, userVarNotSet},
    {UICondition::UserVarHasValue, userVarHasValue},
    {UICondition::UserVarDeleteVerification, userVarDeleteVerification},
    {UICondition::NormalVendor, normalVendor},
    {UICondition::VendorCanRepairItems, vendorCanRepairItems},
    {UICondition::GuardVendor, guardVendor},
    {UICondition::Gambler, gambler},
    {UICondition::LowHealth, lowHealth},
    {UICondition::LowMana, lowMana},
    {UICondition::OutstandingDiplomacyRequest, outstandingDiplomacyRequest},
    {UICondition::BeingRaided, beingRaided},
    {UICondition::BeingRaidedOrAttacked, beingRaidedOrAttacked},
    {UICondition::FriendBeingRaided, friendBeingRaided},
    {UICondition::Raiding, raiding},
    {UICondition::PotentialRecruit, potentialRecruit},
    {UICondition::NearLevelUp, nearLevelUp},
    {UICondition::HasQuestAvailable, hasQuestAvailable},
    {UICondition::QuestNotice, questNotice},
    {UICondition::ValidSelectedQuest, validSelectedQuest},
    {UICondition::CanSkipSelectedPlayerQuest, canSkipSelectedPlayerQuest},
    {UICondition::CanSkipSelectedQuest, canSkipSelectedQuest},
    {UICondition::TownBeingAttacked, townBeingAttacked},
    {UICondition::TownBeingSieged, townBeingSieged},
    {UICondition::TimedQuest, timedQuest},
    {UICondition::ValidQuest0, validQuest<0>},
    {UICondition::ValidQuest1, validQuest<1>},
    {UICondition::ValidQuest2, validQuest<2>},
    {UICondition::ValidQuest3, validQuest<3>},
    {UICondition::ValidQuest4, validQuest<4>},
    {UICondition::ValidQuest5, validQuest<5>},
    {UICondition::HasQuestAnswer0, hasQuestAnswer<0>},
    {UICondition::HasQuestAnswer1, hasQuestAnswer<1>},
    {UICondition::HasQuestAnswer2, hasQuestAnswer<2>},
    {UICondition::HasQuestAnswer3, hasQuestAnswer<3>},
    {UICondition::TutorialQuest, tutorialQuest},
    {UICondition::EntityValid, entityValid},
    {UICondition::ClientValid, clientValid},
    {UICondition::MultiplayerClientValid, multiplayerClientValid},
    {UICondition::EntityDead, entityDead},
    {UICondition::EntityHasHealth, entityHasHealth},
    {UICondition::EntityHasPower, entityHasPower},
    {UICondition::ValidTimedEvent, validTimedEvent},
    {UICondition::CanResumeGame, canResumeGame},
    {UICondition::CanPlayChampion, canPlayChampion},
    {UICondition::CanPlayElite, canPlayElite},
    {UICondition::CanPlayLegendary, canPlayLegendary},
    {UICondition::LostGame, lostGame},
    {UICondition::WonGame, wonGame},
    {UICondition::ConfirmWin, confirmWin},
    {UICondition::AtWar, atWar},
    {UICondition::ImportantCovenant, importantCovenant},
    {UICondition::ShowTreaties, showTreaties},
    {UICondition::ShowTradeRoutes, showTradeRoutes},
    {UICondition::GateMapOn, gateMapOn},
    {UICondition::ExtraTextEvents, extraTextEvents},
    {UICondition::ItemSet1, itemSet1},
    {UICondition::ItemSet2, itemSet2},
    {UICondition::AlwaysTrue, always},
    {UICondition::NothingEquipped, nothingEquipped},
    {UICondition::BelowDifficultyMinLevel, belowDifficultyMinLevel},
    {UICondition::OutOfDifficultyRange, outOfDifficultyRange},
    {UICondition::PlayerWarrior, playerWarrior},
    {UICondition::PlayerRogue, playerRogue},
    {UICondition::PlayerPriest, playerPriest},
    {UICondition::PlayerMage, playerMage},
    {UICondition::CanReturnToGame, canReturnToGame},
    {UICondition::Hardcore, hardcore},
    {UICondition::CanResurrect, canResurrect},
    {UICondition::Cursed, cursed},
    {UICondition::LonerChallenge, lonerChallenge},
    {UICondition::HasTeleportStone, hasTeleportStone},
    {UICondition::UserVarMatchesDefault, userVarMatchesDefault},
    {UICondition::ValidDatabaseEntry, validDatabaseEntry},
    {UICondition::ScoreTrophyBronze, scoreTrophyBronze},
    {UICondition::ScoreTrophySilver, scoreTrophySilver},
    {UICondition::ScoreTrophyGold, scoreTrophyGold},
    {UICondition::LivesLeft, livesLeft},
    {UICondition::IsWindows, isWindows},
    {UICondition::IsMac, isMac},
    {UICondition::AdventureTimed, adventureTimed},
    {UICondition::MultiLanguageSupport, multiLanguageSupport},
    {UICondition::HasStoryVoice, hasStoryVoice},
    {UICondition::IsMultiplayer, isMultiplayer},
    {UICondition::IsMultiplayerServer, isMultiplayerServer},
    {UICondition::IsServer, isServer},
    {UICondition::CanGetMoreInternetServers, canGetMoreInternetServers},
    {UICondition::CanSearchForServer, canSearchForServer},
    {UICondition::NoServersFound, noServersFound},
    {UICondition::IsMultiplayerClient, isMultiplayerClient},
    {UICondition::IsMultiplayerClientOnly, isMultiplayerClientOnly},
    {UICondition::MultiplayerUIPath, multiplayerUIPath},
    {UICondition::NewWorldUIPath, newWorldUIPath},
    {UICondition::ItemAlmostBroken, itemAlmostBroken},
    {UICondition::ItemBroken, itemBroken},
    {UICondition::EditorFullLevelMode, editorFullLevelMode},
    {UICondition::StayStill, stayStill},
    {UICondition::FullUseSlots, fullUseSlots},
    {UICondition::NewCharacter, newCharacter},
    {UICondition::TradeFinalized, tradeFinalized},
    {UICondition::TradeFinalizedOtherSide, tradeFinalizedOtherSide},
    {UICondition::HasTradeWait, hasTradeWait},
    {UICondition::RequestingTrade, requestingTrade},
    {UICondition::TargetIsOtherPlayer, targetIsOtherPlayer},
    {UICondition::TradeRequested, tradeRequested},
    {UICondition::WeaponEquipped, weaponEquipped},
    {UICondition::AggressivePets, aggressivePets},
    {UICondition::DefensivePets, defensivePets},
    {UICondition::CanFight, canFight},
    {UICondition::HasInventory, hasInventory},
    {UICondition::IsWarmaster, isWarmaster},
    {UICondition::MiniMapOn, miniMapOn},
    {UICondition::UserPoints, userPoints},
    {UICondition::UserLoaded, userLoaded},
    {UICondition::Unlocked, unlocked},
    {UICondition::BestTrophyBronze, bestTrophyBronze},
    {UICondition::BestTrophySilver, bestTrophySilver},
    {UICondition::BestTrophyGold, bestTrophyGold},
    {UICondition::ClassWonAdventure, classWonAdventure},
    {UICondition::TutorialRecommended, tutorialRecommended},
    {UICondition::NewBeastiaryUnlocked, newBeastiaryUnlocked},
    {UICondition::NewAwardUnlocked, newAwardUnlocked},
    {UICondition::NewSuperSecretUnlocked, newSuperSecretUnlocked},
    {UICondition::SpecificUnlockUnlocked, specificUnlockUnlocked},
    {UICondition::HaveUserAdventureSave, haveUserAdventureSave},
    {UICondition::CanPlayHardcore, canPlayChallenge},
    {UICondition::CanPlayCursed, canPlayChallenge},
    {UICondition::CanPlayLonerChallenge, canPlayChallenge},
    {UICondition::ShowingItems, showingItems},
    {UICondition::FoodSupplyLow, foodSupplyLow},
    {UICondition::DrinkSupplyLow, drinkSupplyLow},
    {UICondition::ItemSupplyLow, itemSupplyLow},
};

// The size of the table. It holds only while Count stays behind all the real conditions in the
// enumeration.
constexpr int conditionCount = int(UICondition::Count);

// Maps a condition's number to its test. Every entry is a callable function once the constructor
// is done, which is what lets checkCondition call without a null check.
struct ConditionTable {
    ConditionTest tests[conditionCount];

    // The empty initializer gives the array a value before the body runs, which a constexpr
    // constructor needed before C++20.
    constexpr ConditionTable() : tests()
    {
        // The filler goes in first and the real tests over it; in the other order it would wipe
        // them out.
        for (int i = 0; i < conditionCount; ++i)
            tests[i] = never;
        // If a condition had two rows, the later one would win without notice. A row outside the
        // array would stop the build, because this runs in a constant expression.
        for (const ConditionRow& row : builtTests)
            tests[int(row.condition)] = row.test;
    }
};

// Built at compile time, so it is ready before any code runs and does not depend on the order in
// which static objects are set up.
constexpr ConditionTable conditionTable;

}

bool UIWidget::checkCondition(UICondition condition) const
{
    const int index = int(condition);
    // Guards the array access, since an enumeration variable can hold a number outside the listed
    // values. Such a number answers false, as a condition without a test does.
    if (index < 0 || index >= conditionCount)
        return false;
    return conditionTable.tests[index](*this);
}

EntityClient* UIWidget::getEntity() const
{
    // Fetched before the switch although some kinds do not use it, so each case that does must
    // allow for null.
    PlayerClient* player = localPlayer();
    GameClient* game = GameClient::instance();
    switch (entityType_) {
    case UIEntity::PlayerServer:
        // The player as the game holds it, in contrast to the next case, which gives the client's
        // own player object.
        return game ? game->getLocalPlayer() : nullptr;
    case UIEntity::PlayerClient:
        return player;
    case UIEntity::Selected:
    case UIEntity::SelectedRecruit:
        // Both kinds give the same entity. As selectedEntity includes the last target, a widget
        // can go on showing it after the selection ends.
        return selectedEntity();
    case UIEntity::PartyMember:
        // The entity index is a place in the party here. It gives an entity number first, which
        // the game then turns into the entity.
        return player && game ? game->getEntity(player->getPartyMemberEntnum(entityIndex_)) : nullptr;
    default:
        // The covenant kinds end up here as well; getCovenantIndex is what resolves those.
        return nullptr;
    }
}

int UIWidget::getCovenantIndex() const
{
    switch (entityType_) {
    case UIEntity::EnemyCovenant:
        // The widget's index is already a covenant index and is passed on unchecked; users look
        // the covenant up and test the result for null.
        return entityIndex_;
    case UIEntity::PlayerCovenant:
    case UIEntity::PlayerCovenantServer: {
        const PlayerCovenantClient* own = ownCovenant();
        return own ? own->index : -1;
    }
    case UIEntity::SortedCovenantByPower: {
        GameClient* game = GameClient::instance();
        if (!game)
            return -1;
        // Rebuilt on every call, so the rank follows the current strengths. It holds borrowed
        // pointers only, and covenants without a replica are left out, which means that positions
        // in it are not covenant indices.
        Array<CovenantClient*> sorted;
        for (int i = 0; i < game->getCovenantCount(); ++i)
            if (CovenantClient* covenant = game->getCovenant(i, false))
                sorted.push_back(covenant);
        // Strongest first, and stable so that equals keep their slot order and do not change
        // places between calls. Strengths of 5, 9 and 9 in slots 0, 1 and 2 come out as slots 1,
        // 2, 0.
        std::stable_sort(sorted.begin(), sorted.end(), [](const CovenantClient* a, const CovenantClient* b) {
            return a->getStrength() > b->getStrength();
        });
        // The widget's index is a rank in this order, and what is returned is the index of the
        // covenant found there. A rank below 0 or beyond the list gives -1.
        return entityIndex_ >= 0 && entityIndex_ < sorted.count() ? sorted[size_t(entityIndex_)]->index : -1;
    }
    default:
        return -1;
    }
}

int UIWidget::getEntityLevel() const
{
    const EntityClient* entity = getEntity();
    // A level of 0 stands for no entity, so getEntityLevelAbovePlayer can use the result without
    // checking.
    return entity ? entity->level : 0;
}

int UIWidget::getEntityLevelAbovePlayer() const
{
    const PlayerClient* player = localPlayer();
    // Negative when the entity is the weaker one: level 12 against a level 10 player gives 2,
    // level 7 gives -3. Without an entity the result is the player's level negated, and without a
    // player it is 0.
    return player ? getEntityLevel() - playerStat(*player, CharacterStat::Level) : 0;
}
