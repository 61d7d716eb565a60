// The tests of the widget conditions: one function per condition, found by
// value in a table made from the condition list, so that checkCondition is a
// single indexed call. Each test reads the client's state directly and
// answers false when the object it asks about does not exist.

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/UserVarSystem.h"
#include "platform/PlatformSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"
#include "world/World.h"

// The widget fields the tests read.
struct UIWidgetConditionAccess {
    static const UIWidget* parent(const UIWidget& w) { return w.parentWidget_; }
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
    return vars && vars->getBool(name);
}

int namedVarInt(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getInt(name) : 0;
}

String namedVarText(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getString(name) : String();
}

bool boundVar(const UIWidget& w)
{
    return Access::userVar(w).isValid(false);
}

// Equal to text once every "$$" of text is left out; compares in place.
bool equalsWithoutMarkers(const String& value, const String& text)
{
    size_t v = 0;
    for (size_t t = 0; t < text.size();) {
        if (text[t] == '$' && t + 1 < text.size() && text[t + 1] == '$') {
            t += 2;
            continue;
        }
        if (v >= value.size() || value[v] != text[t])
            return false;
        ++v;
        ++t;
    }
    return v == value.size();
}

int difficultyStart(WorldDifficultyLevel level)
{
    GameRules* rules = GameRules::instance();
    return rules ? rules->getDifficultyMonsterLevelStart(level) : 0;
}

bool clientMultiplayer()
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    return client && client->isMultiplayer();
}

// LATER(network services): whether this process's game server runs a multiplayer game,
// asked through the client's narrow view of the server, which the client layer may include.
bool serverMultiplayer()
{
    return false;
}

// The level a difficulty test compares: the widget's text as a number, 1 when that is 0.
int levelOfText(const UIWidget& w)
{
    const int n = Access::text(w).toInt();
    return n == 0 ? 1 : n;
}

DatabaseEntry* worldEntry()
{
    World* world = World::instance();
    Database* database = Database::instance();
    if (!world || !database || world->getWorldName().empty())
        return nullptr;
    return database->getEntry(world->getWorldName());
}

// ---- the tests, in value order ----

bool never(const UIWidget&)
{
    return false;
}

bool always(const UIWidget&)
{
    return true;
}

// Conditions on systems that do not exist yet: false, as with the object missing.
// LATER(local player): AttributePoints, SkillPoints, QuestNotice, LowMana, NearLevelUp,
// ValidSelectedQuest, CanSkipSelectedPlayerQuest, CanSkipSelectedQuest, ValidTimedEvent,
// TimedQuest, GateMapOn, ItemSet1, ItemSet2, NothingEquipped, PlayerWarrior to PlayerMage
// (the client's class index), Hardcore, CanResurrect, Cursed, LonerChallenge,
// HasTeleportStone, ScoreTrophy*, LivesLeft, ValidQuest0-5, ItemAlmostBroken, ItemBroken,
// StayStill, TradeFinalized, TradeFinalizedOtherSide, HasTradeWait, RequestingTrade,
// WeaponEquipped, AggressivePets, DefensivePets: read the local PlayerClient.
// LATER(client replicas): ChampionMonster to BossMonster, the vendor conditions, LowHealth,
// HasQuestAvailable, TutorialQuest, EntityValid, EntityDead, EntityHasHealth,
// EntityHasPower, HasQuestAnswer0-3, CanFight, HasInventory, IsWarmaster: read the
// widget's entity or the selected entity's replica.
// LATER(covenant replicas): AtWar, OutstandingDiplomacyRequest, BeingRaided,
// BeingRaidedOrAttacked, FriendBeingRaided, Raiding, ImportantCovenant, PotentialRecruit,
// and the treaty and trade-route scans of ShowTreaties and ShowTradeRoutes.
// LATER(user profile): UserPoints, UserLoaded, Unlocked, BestTrophy*, ClassWonAdventure,
// TutorialRecommended, NewBeastiaryUnlocked, NewAwardUnlocked, NewSuperSecretUnlocked,
// SpecificUnlockUnlocked, HaveUserAdventureSave (the user's name names the save).
// LATER(global stats): CanPlayHardcore, CanPlayCursed, CanPlayLonerChallenge.
// LATER(client game): TownBeingAttacked, TownBeingSieged, ConfirmWin, the supply levels.
// LATER(mini map): MiniMapOn. LATER(text events): ExtraTextEvents.
// LATER(master server): CanGetMoreInternetServers, CanSearchForServer, NoServersFound.
// LATER(skill slots): ParentSkillIsPassive. LATER(popup help): ShowingItems.
bool notYet(const UIWidget&)
{
    return false;
}

bool parentWidgetSelected(const UIWidget& w)
{
    return Access::parent(w) && Access::parent(w)->isSelected();
}

bool parentWidgetVisible(const UIWidget& w)
{
    return Access::parent(w) && Access::parent(w)->isVisible(false);
}

bool textMatchesUserVar(const UIWidget& w)
{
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
    return w.getMenu() && w.getMenu()->getSelectedSubMenuIndex() == Access::subMenuIndex(w);
}

bool userVarSet(const UIWidget& w)
{
    return boundVar(w) && Access::userVar(w).getBool();
}

bool userVarNotSet(const UIWidget& w)
{
    return !userVarSet(w);
}

bool userVarHasValue(const UIWidget& w)
{
    return boundVar(w) && !Access::userVar(w).getString().empty();
}

bool userVarDeleteVerification(const UIWidget& w)
{
    return boundVar(w) && Access::userVar(w).getString().compareNoCase("delete") == 0;
}

bool clientValid(const UIWidget& w)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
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

// With the relations view unsimplified both always show; the scan of the
// covenant pairs waits for the covenant replicas.
bool showTreaties(const UIWidget&)
{
    return !namedVarBool("rel_simplify");
}

bool showTradeRoutes(const UIWidget&)
{
    return !namedVarBool("rel_simplify");
}

WorldDifficultyLevel chosenDifficulty()
{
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
    if (n < difficultyStart(d))
        return true;
    if (d == WorldDifficultyLevel::Legendary)
        return false;
    return n > difficultyStart(WorldDifficultyLevel(int(d) + 1));
}

bool canReturnToGame(const UIWidget&)
{
    GameClient* game = GameClient::instance();
    return game && !game->isAdventureLost();
}

bool userVarMatchesDefault(const UIWidget& w)
{
    return boundVar(w) && Access::userVar(w).getString().compareNoCase(Access::pendingValue(w)) == 0;
}

bool validDatabaseEntry(const UIWidget& w)
{
    Database* database = Database::instance();
    if (!database || !boundVar(w))
        return false;
    const String name = Access::userVar(w).getString();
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
    return world && world->getTimeScoreMult(Time()) > 1.0f;
}

bool multiLanguageSupport(const UIWidget&)
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return false;
    Array<Info> languages;
    commands->getInfo("getSupportedLanguages", languages);
    return languages.size() > 1;
}

bool hasStoryVoice(const UIWidget&)
{
    DatabaseEntry* entry = worldEntry();
    return entry && !entry->getString("VoiceFile").empty();
}

bool isMultiplayer(const UIWidget&)
{
    return clientMultiplayer() || serverMultiplayer();
}

bool isMultiplayerServer(const UIWidget&)
{
    return serverMultiplayer();
}

// LATER(network services): whether this process's game server runs.
bool isServer(const UIWidget&)
{
    return false;
}

bool isMultiplayerClient(const UIWidget&)
{
    return clientMultiplayer();
}

bool isMultiplayerClientOnly(const UIWidget&)
{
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
    return !namedVarBool("CharacterLoaded");
}

// ---- the table ----

struct ConditionRow {
    UICondition condition;
    ConditionTest test;
};

// Every condition with a test of its own; the rest answer notYet, or never
// for None and CovenantPoints, which names no test.
constexpr ConditionRow builtTests[] = {
    {UICondition::ParentWidgetSelected, parentWidgetSelected},
    {UICondition::ParentWidgetVisible, parentWidgetVisible},
    {UICondition::TextMatchesUserVar, textMatchesUserVar},
    {UICondition::StatMaxed, statMaxed},
    {UICondition::BaseStatAtMin, baseStatAtMin},
    {UICondition::SubmenuSelected, submenuSelected},
    {UICondition::UserVarSet, userVarSet},
    {UICondition::UserVarNotSet, userVarNotSet},
    {UICondition::UserVarHasValue, userVarHasValue},
    {UICondition::UserVarDeleteVerification, userVarDeleteVerification},
    {UICondition::ClientValid, clientValid},
    {UICondition::MultiplayerClientValid, multiplayerClientValid},
    {UICondition::CanResumeGame, canResumeGame},
    {UICondition::CanPlayChampion, canPlayChampion},
    {UICondition::CanPlayElite, canPlayElite},
    {UICondition::CanPlayLegendary, canPlayLegendary},
    {UICondition::LostGame, lostGame},
    {UICondition::WonGame, wonGame},
    {UICondition::ShowTreaties, showTreaties},
    {UICondition::ShowTradeRoutes, showTradeRoutes},
    {UICondition::AlwaysTrue, always},
    {UICondition::BelowDifficultyMinLevel, belowDifficultyMinLevel},
    {UICondition::OutOfDifficultyRange, outOfDifficultyRange},
    {UICondition::CanReturnToGame, canReturnToGame},
    {UICondition::UserVarMatchesDefault, userVarMatchesDefault},
    {UICondition::ValidDatabaseEntry, validDatabaseEntry},
    {UICondition::IsWindows, isWindows},
    {UICondition::IsMac, isMac},
    {UICondition::AdventureTimed, adventureTimed},
    {UICondition::MultiLanguageSupport, multiLanguageSupport},
    {UICondition::HasStoryVoice, hasStoryVoice},
    {UICondition::IsMultiplayer, isMultiplayer},
    {UICondition::IsMultiplayerServer, isMultiplayerServer},
    {UICondition::IsServer, isServer},
    {UICondition::IsMultiplayerClient, isMultiplayerClient},
    {UICondition::IsMultiplayerClientOnly, isMultiplayerClientOnly},
    {UICondition::MultiplayerUIPath, multiplayerUIPath},
    {UICondition::NewWorldUIPath, newWorldUIPath},
    {UICondition::EditorFullLevelMode, editorFullLevelMode},
    {UICondition::FullUseSlots, fullUseSlots},
    {UICondition::NewCharacter, newCharacter},
};

constexpr int conditionCount = int(UICondition::Count);

struct ConditionTable {
    ConditionTest tests[conditionCount];

    constexpr ConditionTable() : tests()
    {
        for (int i = 0; i < conditionCount; ++i)
            tests[i] = notYet;
        tests[int(UICondition::None)] = never;
        tests[int(UICondition::CovenantPoints)] = never;
        for (const ConditionRow& row : builtTests)
            tests[int(row.condition)] = row.test;
    }
};

constexpr ConditionTable conditionTable;

}

bool UIWidget::checkCondition(UICondition condition) const
{
    const int index = int(condition);
    if (index < 0 || index >= conditionCount)
        return false;
    return conditionTable.tests[index](*this);
}

int UIWidget::getCovenantIndex() const
{
    switch (entityType_) {
    case UIEntity::EnemyCovenant:
        return entityIndex_;
    case UIEntity::PlayerCovenant:
    case UIEntity::PlayerCovenantServer:
        // LATER(covenant replicas): the index of the local player's covenant.
        return -1;
    case UIEntity::SortedCovenantByPower:
        // LATER(covenant replicas): the covenant at entityIndex of the list sorted by strength.
        return -1;
    default:
        return -1;
    }
}

int UIWidget::getEntityLevel() const
{
    // LATER(client replicas): the replicated level of getEntity's entity.
    return 0;
}

int UIWidget::getEntityLevelAbovePlayer() const
{
    // LATER(local player): the entity's level minus the local player's Level statistic.
    return 0;
}
