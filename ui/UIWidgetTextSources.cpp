// The texts of the widget text sources: each built anew from the client's
// current state at every call, nothing kept. A source whose object is
// missing answers an empty text unless its row names a fixed one.

#include <cstdio>

#include "client/ClientFrontEnd.h"
#include "net/MasterServerClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "items/InventoryBase.h"
#include "platform/PlatformSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "ui/UIMenu.h"
#include "ui/UITextSources.h"
#include "ui/UIWidget.h"
#include "world/World.h"
#include "ui/WorldMap.h"

namespace {

// Game clock texts are shown in words, to a twentieth of a second.
constexpr float clockEpsilon = 0.05f;

String varText(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getString(name) : String();
}

int varInt(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getInt(name) : 0;
}

bool varBool(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars && vars->getBool(name);
}

DatabaseEntry* entryNamed(const String& name)
{
    Database* database = Database::instance();
    return database && !name.empty() ? database->getEntry(name) : nullptr;
}

const Time* gameTime()
{
    GameClient* game = GameClient::instance();
    return game ? &game->getGameTime() : nullptr;
}

String number(int value)
{
    String out;
    out.assignFormat("%d", value);
    return out;
}

String bagCapacity()
{
    PlayerClient* player = localPlayer();
    InventoryBase* inventory = player ? player->getInventory() : nullptr;
    if (!inventory)
        return String();
    int items = 0;
    int slots = 0;
    for (InventoryGroupIndex group : {InventoryGroupIndex::Bag1, InventoryGroupIndex::Bag2, InventoryGroupIndex::Bag3,
                                      InventoryGroupIndex::Bag4}) {
        items += inventory->countItems(int(group));
        slots += inventory->getNumSlots(int(group));
    }
    return UITextSources::bagCapacityText(items, slots);
}

String worldModifierTexts(bool descriptions)
{
    GameClient* game = GameClient::instance();
    if (!game)
        return String();
    const Array<int>& ids = game->getWorldModifiers();
    if (ids.empty())
        return "$$NoKnownWorldModifiers$$";
    Database* database = Database::instance();
    String out;
    for (size_t i = 0; i < ids.size(); ++i) {
        DatabaseEntry* entry = database ? database->getEntryById(ids[i]) : nullptr;
        if (!entry || entry->getType() != DatabaseEntryType::WorldModifier)
            continue;
        if (descriptions) {
            const String& desc = entry->getString("Desc");
            if (!desc.empty())
                out += desc + "\n\n";
        } else {
            out += entry->getString("Name");
            if (i + 1 < ids.size())
                out += "\n";
        }
    }
    return out;
}

String createCharacterInfo()
{
    String classText;
    if (DatabaseEntry* classEntry = entryNamed(varText("PlayerClass"))) {
        const int n = classEntry->getInt("PlayerChosenSkillTrees", 0);
        if (n > 0) {
            for (int k = 1; k <= n; ++k) {
                char name[32];
                std::snprintf(name, sizeof(name), "HybridTree%d", k);
                if (DatabaseEntry* tree = entryNamed(varText(name))) {
                    classText += tree->getString("Name");
                    if (k != n)
                        classText += " \\ ";
                }
            }
        } else {
            classText = classEntry->getString("Name");
        }
    }
    String out = LocSystem::buildKey("CreateCharacterInfo", "%s %s %s", varText("PlayerName").c_str(),
                                     classText.c_str(), varText("PlayerGender").c_str());
    static const char* const modes[][2] = {
        {"PlayerHardcore", "\n$$HardcoreMode$$"},         {"PlayerCursed", "\n$$CursedMode$$"},
        {"PlayerEgo", "\n$$EgoMode$$"},                   {"PlayerUnlucky", "\n$$UnluckyMode$$"},
        {"PlayerPoverty", "\n$$PovertyMode$$"},           {"PlayerHonorableDeath", "\n$$HonorableDeathMode$$"},
        {"PlayerFragile", "\n$$FragileMode$$"},           {"PlayerClumsy", "\n$$ClumsyMode$$"},
        {"PlayerLost", "\n$$LostMode$$"},                 {"PlayerSemiHardcore", "\n$$SemiHardcoreMode$$"},
        {"PlayerPrimaDonna", "\n$$PrimaDonnaMode$$"},     {"PlayerOnlyHope", "\n$$OnlyHopeMode$$"},
        {"PlayerHunger", "\n$$HungerMode$$"}};
    for (const auto& mode : modes) {
        if (varBool(mode[0]))
            out += ColorSystem::getColorCode(ColorType::Yellow) + mode[1] + ColorSystem::getColorCode(ColorType::Pop);
    }
    return out;
}

String trophyScores(const UIWidget& widget, const String& conditionText)
{
    DatabaseEntry* entry = entryNamed(!conditionText.empty() ? conditionText : widget.getUserVarValue());
    if (!entry || !entry->getBool("AwardTrophy"))
        return String();
    String out;
    static const char* const rows[][2] = {{"ScoreForBronzeTrophy", "BronzeTrophyMinScore"},
                                          {"ScoreForSilverTrophy", "SilverTrophyMinScore"},
                                          {"ScoreForGoldTrophy", "GoldTrophyMinScore"}};
    for (const auto& row : rows)
        out += LocSystem::buildKey(row[0], "%s", LocSystem::formatNumber(entry->getInt(row[1], 0)).c_str());
    return out;
}

String coloredGameTime()
{
    const Time* time = gameTime();
    World* world = World::instance();
    if (!time || !world)
        return String();
    ColorType color = ColorType::Orange;
    if (world->isWithinGreatTime(*time))
        color = ColorType::Green;
    else if (world->isWithinGoodTime(*time))
        color = ColorType::Yellow;
    return ColorSystem::getColorCode(color) + time->getText(false, clockEpsilon);
}

}

// ---- the rules of their own ----

ColorType UITextSources::levelDifferenceColor(int d)
{
    if (d <= -5)
        return ColorType::Grey;
    if (d <= -2)
        return ColorType::Green;
    if (d <= 2)
        return ColorType::Yellow;
    if (d <= 4)
        return ColorType::Orange;
    if (d == 5)
        return ColorType::Red;
    return ColorType::Purple;
}

String UITextSources::bagCapacityText(int items, int slots)
{
    String out;
    if (slots > 0 && double(items) / double(slots) > 0.9)
        out = ColorSystem::getColorCode(ColorType::Red);
    out.appendFormat("%d/%d", items, slots);
    return out;
}

String UITextSources::scoreBonusText(float multiplier)
{
    if (multiplier == 1.0f)
        return "$$NoScoreBonus$$";
    return percentBonusText(multiplier);
}

String UITextSources::percentBonusText(float multiplier)
{
    String out;
    out.assignFormat("+%.0f%%", double((multiplier - 1.0f) * 100.0f));
    return out;
}

// ---- the sources ----

String UIWidget::getTextSourceText(UITextSource source, int value, const String& text)
{
    PlayerClient* player = localPlayer();
    GameClient* game = GameClient::instance();
    World* world = World::instance();
    GameRules* rules = GameRules::instance();
    switch (source) {
    // ---- the local player ----
    case UITextSource::PlayerName:
        return player ? player->name : String();
    case UITextSource::PlayerLevel:
        return player ? number(player->getStat(CharacterStat::Level)) : String();
    case UITextSource::PlayerStat:
        return player ? LocSystem::formatNumber(player->getStat(characterStatFromName(text))) : String();
    case UITextSource::BagCapacity:
        return bagCapacity();
    case UITextSource::WorldMapAreaName: {
        // LATER(quests): the green colour code first when the player has a quest on the level.
        const WorldMap* map = WorldMap::instance();
        return player && world && map ? world->getLevelName(map->getViewedLevel()) : String();
    }
    case UITextSource::AreaName:
        // LATER(quests): the green colour code first when the player has a quest on the level.
        return player && world ? world->getLevelNameOfPosition(player->position) : String();

    // ---- user variables, plain text and keys ----
    case UITextSource::UserVar:
        return getUserVarValue();
    case UITextSource::SpecifiedUserVar: {
        UserVarSystemBase* vars = UserVarSystemBase::instance();
        return vars ? vars->getString(text) : String();
    }
    case UITextSource::Text:
        return text;
    case UITextSource::VirtualKeyRealKeyName: {
        VirtualKeySystem* keys = VirtualKeySystem::instance();
        const int code = keys ? keys->findVirtualKey(text, true) : -1;
        return code >= 0 ? keys->getMappedKeyText(code) : String();
    }
    case UITextSource::HotKey:
        return getHotKeyText(text);
    case UITextSource::NamedHotKey:
        return getKeyName(parseHotKey(text));

    // ---- menus, help and the client players ----
    case UITextSource::ShelfName:
        return "$$Shelf$$ " + number(value + 1);
    case UITextSource::SubmenuName: {
        UIMenu* sub = menu_ ? menu_->getSubMenu(value) : nullptr;
        return sub ? sub->getName() : String();
    }
    case UITextSource::HelpTopic:
        return "$$HelpText" + varText("HelpTopic") + "$$";
    case UITextSource::HelpTopicTitle:
        return "$$HelpTitle" + varText("HelpTopic") + "$$";
    case UITextSource::ClientName: {
        ClientFrontEnd* client = ClientFrontEnd::instance();
        return client ? client->getServerPlayerName(entityIndex_) : String();
    }
    case UITextSource::SelectedCharacterClassDescription: {
        CharacterClass* characterClass = rules ? rules->findClass(getUserVarValue()) : nullptr;
        return characterClass ? characterClass->Desc : String();
    }

    // ---- the client game's texts ----
    case UITextSource::DiplomacyResponse:
        return game ? game->getDiplomacyResponse() : String();
    case UITextSource::NpcChatText:
        return game ? game->getNpcChatText() : String();
    case UITextSource::WonGameText:
        return game ? game->getWonGameText() : String();
    case UITextSource::LostGameText:
        return game ? game->getLostGameText() : String();
    case UITextSource::WorldModifierNames:
        return worldModifierTexts(false);
    case UITextSource::WorldModifierDescs:
        return worldModifierTexts(true);

    // ---- world, time and score ----
    case UITextSource::Version: {
        DatabaseEntry* entry = entryNamed("GameSystem");
        return entry ? entry->getString("Version") : String();
    }
    case UITextSource::WorldName: {
        DatabaseEntry* entry = world ? entryNamed(world->getWorldName()) : nullptr;
        return entry ? entry->getString("Name") : String();
    }
    case UITextSource::AdventureEpilog:
        return world ? world->getEpilogText() : String();
    case UITextSource::GameTime:
        return gameTime() ? gameTime()->getText(false, clockEpsilon) : String();
    case UITextSource::ColoredGameTime:
        return coloredGameTime();
    case UITextSource::ClockTime: {
        PlatformSystem* platform = PlatformSystem::instance();
        return platform ? platform->getClockText(false) : String();
    }
    case UITextSource::WorldTimes: {
        String out;
        if (world && gameTime())
            world->getTimeScoreText(*gameTime(), out);
        return out;
    }
    case UITextSource::TimeScoreBonus:
        return world && gameTime() ? UITextSources::scoreBonusText(world->getTimeScoreMult(*gameTime())) : String();
    case UITextSource::FoundAllSecretsScoreBonus:
        if (!player || !world || !rules)
            return String();
        if (player->getStat(CharacterStat::SecretsFound) >= world->getNumSecrets())
            return UITextSources::percentBonusText(rules->FoundAllSecretsScoreMult);
        return "$$NoScoreBonus$$";
    case UITextSource::AdventureNumSecrets: {
        const String name = getUserVarValue();
        if (!name.empty()) {
            // An adventure without an entry has no secrets to count.
            DatabaseEntry* entry = entryNamed(name);
            return number(entry ? entry->getInt("NumSecrets", 0) : 0);
        }
        return number(world ? world->getNumSecrets() : 0);
    }
    case UITextSource::TrophyScores:
        return trophyScores(*this, conditionText_);

    // ---- new games ----
    case UITextSource::CreateWorldInfo:
        return LocSystem::buildKey("CreateWorldInfo", "%d %s", varInt("MonsterStartingLevel"),
                                   varText("WorldDifficultyLevel").c_str());
    case UITextSource::CreateCharacterInfo:
        return createCharacterInfo();

    // ---- read by other code or by the text widget itself ----
    case UITextSource::None:
    case UITextSource::TextFile:
    case UITextSource::TextFileDirect:
    case UITextSource::TextFileUserVar:
    case UITextSource::DecreaseAttributeMoney:
        return String();

    // LATER(replica text sources): the sources of the widget's entity and the selected target
    // (PlayerNameAndTitle, PlayerTitle, PlayerOptions, PlayerOptionsFull, PlayerClassName,
    // PowerName, PowerSources, SelectedFullName, SelectedName, SelectedTitle, EntityName,
    // EntityNameSimple, EntityLevel in the colours of UITextSources::levelDifferenceColor,
    // TimedEventType, NpcHappiness, NpcMoney, NpcDonation, IdentifyAll, RepairAll,
    // BrokenItemList, TomesOnBookshelf, SkillTreeName, SkillName, SelectedHybridTreeDescription,
    // ClientInfo, PlayerNamesAndLocations, DeathsScoreBonus and KillAllMonstersScoreBonus
    // with the player's fun statistics, the monster kill and death counts).
    // LATER(covenants): the covenant, diplomacy, rumour, win-progress and recruit sources.
    // LATER(trade): WeOffer, PlayerOffers, TradeRequest and the supply prices.
    // LATER(quests): the quest texts and titles, QuestQuestion and QuestAnswer.
    // LATER(user profile): the profile, trophy count, unlock and high-score sources.
    case UITextSource::MasterServerZoneName: {
        const MasterServerClient* master = MasterServerClient::instance();
        return master ? "$$" + master->getZoneName() + "$$" : String();
    }
    case UITextSource::NetworkInfo: {
        // The byte rates of this process's traffic to the server and client ports.
        const NetworkSystem* net = NetworkSystem::instance();
        float toServer = 0.0f, toClient = 0.0f;
        if (net)
            net->getByteRates(toServer, toClient);
        return formatString("%.0f / %.0f", double(toServer), double(toClient));
    }
    default:
        return String();
    }
}
