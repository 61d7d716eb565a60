// The texts of the widget text sources: each built anew from the client's
// current state at every call, nothing kept. A source whose object is
// missing answers an empty text unless its row names a fixed one.

#include <cstdio>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/QuestClient.h"
#include "client/UserProfile.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "items/Money.h"
#include "net/MasterServerClient.h"
#include "platform/PlatformSystem.h"
#include "platform/TimerSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillTree.h"
#include "ui/UIMenu.h"
#include "ui/UITextSources.h"
#include "ui/UIWidget.h"
#include "ui/WorldMap.h"
#include "world/World.h"

namespace {

// Game clock texts are shown in words, to a twentieth of a second.
constexpr float clockEpsilon = 0.05f;

// The user variable system may not exist. The three readers from here on then answer an empty
// text, 0 and false, so their callers need no test of their own.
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

// Finds a database entry by name. The answer is null without a database or a name, and may be null
// for an unknown one, so every caller tests the pointer before reading from it.
DatabaseEntry* entryNamed(const String& name)
{
    Database* database = Database::instance();
    return database && !name.empty() ? database->getEntry(name) : nullptr;
}

// The answer is the address of what getGameTime refers to, not a copy, so use it at once and do
// not keep it between frames. It is null without a game client.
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

// The worn and broken items the player wears, each on its own line.
String brokenItemList()
{
    PlayerClient* player = localPlayer();
    InventoryBase* inventory = player ? player->getInventory() : nullptr;
    if (!inventory)
        return String();
    String out;
    const int equipment = int(InventoryGroupIndex::Equipment);
    // Only the slots of the equipment group are walked, so a broken item lying in a bag is not
    // listed. Empty slots are passed over.
    for (int slot = 0; slot < equipedLocationCount; ++slot) {
        const ItemBase* item = inventory->getItem(equipment, slot);
        if (!item)
            continue;
        // Broken is tested before low durability, so an item that meets both tests is listed once,
        // in red. Each line opens its own colour and closes it with Pop before the next line
        // starts.
        if (item->isBroken())
            out += ColorSystem::getColorCode(ColorType::Red) + item->getDisplayName(true) + " ($$ItemBroken$$)\n" +
                   ColorSystem::getColorCode(ColorType::Pop);
        else if (item->isDurabilityLow())
            out += ColorSystem::getColorCode(ColorType::Yellow) + item->getDisplayName(true) + " ($$ItemWorn$$)\n" +
                   ColorSystem::getColorCode(ColorType::Pop);
    }
    return out;
}

String repairAll()
{
    PlayerClient* player = localPlayer();
    InventoryBase* inventory = player ? player->getInventory() : nullptr;
    if (!inventory)
        return String();
    // The sum is kept in 64 bits because several costs together can pass the 32-bit limit, and is
    // brought into the range 0 to INT32_MAX only at the end. Two costs of 2,000,000,000 add up to
    // 4,000,000,000 and are shown as 2,147,483,647.
    int64_t total = 0;
    const int equipment = int(InventoryGroupIndex::Equipment);
    for (int slot = 0; slot < equipedLocationCount; ++slot)
        if (const ItemBase* item = inventory->getItem(equipment, slot))
            total += item->getRepairCost();
    const int32_t shown = total > INT32_MAX ? INT32_MAX : total < 0 ? 0 : int32_t(total);
    return "$$RepairAllYourItemsFor$$ " + formatMoney(shown, true);
}

String identifyAll()
{
    PlayerClient* player = localPlayer();
    const GameRules* rules = GameRules::instance();
    InventoryBase* inventory = player ? player->getInventory() : nullptr;
    if (!inventory || !rules)
        return String();
    // The rules price the whole inventory in one call, so unlike repairAll there is no sum to
    // build or limit here. That is why missing rules also give an empty text.
    return "$$IdentifyAllYourItemsFor$$ " + formatMoney(rules->getIdentifyAllCost(inventory), true);
}

String tomesOnBookshelf()
{
    const GameRules* rules = GameRules::instance();
    // The shelf size comes from the rules and is 0 without them, which also keeps the loop from
    // reading any slot.
    const int shelf = rules ? rules->BookshelfSize : 0;
    PlayerClient* player = localPlayer();
    InventoryBase* inventory = player ? player->getInventory() : nullptr;
    int held = 0;
    // The inventory is part of the loop condition, so without a player nothing is read and the
    // count stays 0. The text is still built then, for example 0 of 12 with a shelf size of 12.
    for (int slot = 0; inventory && slot < shelf; ++slot)
        held += inventory->getItem(int(InventoryGroupIndex::Bookshelf), slot) ? 1 : 0;
    return LocSystem::buildKey("TomesXOfY", "%d %d", held, shelf);
}

String bagCapacity()
{
    PlayerClient* player = localPlayer();
    InventoryBase* inventory = player ? player->getInventory() : nullptr;
    if (!inventory)
        return String();
    int items = 0;
    int slots = 0;
    // Items and slots are summed over the four bag groups first, so the text and its warning
    // colour judge the bags as a whole. One full bag beside three empty ones of the same size
    // counts as a quarter full.
    for (InventoryGroupIndex group :
         {InventoryGroupIndex::Bag1, InventoryGroupIndex::Bag2, InventoryGroupIndex::Bag3, InventoryGroupIndex::Bag4}) {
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
    // An empty list has a text of its own, unlike a missing game, which gives an empty text.
    if (ids.empty())
        return "$$NoKnownWorldModifiers$$";
    Database* database = Database::instance();
    String out;
    for (size_t i = 0; i < ids.size(); ++i) {
        DatabaseEntry* entry = database ? database->getEntryById(ids[i]) : nullptr;
        // An id that leads to no entry, or to an entry of another type, is passed over without a
        // line.
        if (!entry || entry->getType() != DatabaseEntryType::WorldModifier)
            continue;
        if (descriptions) {
            const String& desc = entry->getString("Desc");
            // Each description is followed by a blank line, the last one included. An entry with
            // no description adds nothing, so no gap is left for it.
            if (!desc.empty())
                out += desc + "\n\n";
        } else {
            out += entry->getString("Name");
            // The line break depends on the place in the id list: with three ids it follows the
            // first and the second name but not the third.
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
        // A class with a positive PlayerChosenSkillTrees is described by the trees the player
        // picked, read from the user variables HybridTree1 up to that number. Any other class is
        // described by its own name.
        const int n = classEntry->getInt("PlayerChosenSkillTrees", 0);
        if (n > 0) {
            for (int k = 1; k <= n; ++k) {
                // The prefix has 10 characters and a positive int at most 10 digits, so with the
                // closing zero the longest name takes 21 of the 32 bytes.
                char name[32];
                std::snprintf(name, sizeof(name), "HybridTree%d", k);
                if (DatabaseEntry* tree = entryNamed(varText(name))) {
                    classText += tree->getString("Name");
                    // The separator goes after every found tree but number n. With n = 2, tree 1
                    // is followed by it because 1 != 2, and tree 2 ends the text.
                    if (k != n)
                        classText += " \\ ";
                }
            }
        } else {
            classText = classEntry->getString("Name");
        }
    }
    // The arguments must stay in the order name, class, gender to match the format. The class text
    // is empty when PlayerClass names no entry.
    String out = LocSystem::buildKey("CreateCharacterInfo", "%s %s %s", varText("PlayerName").c_str(),
                                     classText.c_str(), varText("PlayerGender").c_str());
    // Each row pairs a boolean user variable with the text shown when it is set. The rows are read
    // from top to bottom, so their order is the order on screen, and a new mode needs only a new
    // row. Every text begins with a line break, which puts each mode on its own line below the
    // character info.
    static const char* const modes[][2] = {{"PlayerHardcore", "\n$$HardcoreMode$$"},
                                           {"PlayerCursed", "\n$$CursedMode$$"},
                                           {"PlayerEgo", "\n$$EgoMode$$"},
                                           {"PlayerUnlucky", "\n$$UnluckyMode$$"},
                                           {"PlayerPoverty", "\n$$PovertyMode$$"},
                                           {"PlayerHonorableDeath", "\n$$HonorableDeathMode$$"},
                                           {"PlayerFragile", "\n$$FragileMode$$"},
                                           {"PlayerClumsy", "\n$$ClumsyMode$$"},
                                           {"PlayerLost", "\n$$LostMode$$"},
                                           {"PlayerSemiHardcore", "\n$$SemiHardcoreMode$$"},
                                           {"PlayerPrimaDonna", "\n$$PrimaDonnaMode$$"},
                                           {"PlayerOnlyHope", "\n$$OnlyHopeMode$$"},
                                           {"PlayerHunger", "\n$$HungerMode$$"}};
    for (const auto& mode : modes) {
        if (varBool(mode[0]))
            out += ColorSystem::getColorCode(ColorType::Yellow) + mode[1] + ColorSystem::getColorCode(ColorType::Pop);
    }
    return out;
}

String trophyScores(const UIWidget& widget, const String& conditionText)
{
    // The text handed in wins over the widget's user variable; the variable is read only when that
    // text is empty. Both are taken as the name of an adventure's database entry.
    DatabaseEntry* entry = entryNamed(!conditionText.empty() ? conditionText : widget.getUserVarValue());
    // An adventure that does not award trophies gives an empty text, even if its entry holds
    // scores.
    if (!entry || !entry->getBool("AwardTrophy"))
        return String();
    String out;
    static const char* const rows[][2] = {{"ScoreForBronzeTrophy", "BronzeTrophyMinScore"},
                                          {"ScoreForSilverTrophy", "SilverTrophyMinScore"},
                                          {"ScoreForGoldTrophy", "GoldTrophyMinScore"}};
    // The rows give bronze, silver and gold in that order. A score missing from the entry is shown
    // as 0 rather than left out.
    for (const auto& row : rows)
        out += LocSystem::buildKey(row[0], "%s", LocSystem::formatNumber(entry->getInt(row[1], 0)).c_str());
    return out;
}

// The number of the profile's adventures standing at a trophy: "bronze" is
// bounded by silver, "silver" by gold, anything else is gold.
String numTrophies(const UserProfile* profile, const String& trophy)
{
    if (!profile)
        return "0";
    // The next trophy up is handed over as the upper bound. For "bronze" each adventure is tested
    // with the pair bronze and silver, so the three counts can be shown side by side. The
    // comparison ignores case.
    const char* next = trophy.compareNoCase("bronze") == 0   ? "silver"
                       : trophy.compareNoCase("silver") == 0 ? "gold"
                                                             : "";
    int count = 0;
    for (int i = 0; i < profile->getNumAdventures(); ++i)
        if (profile->isTrophyLevel(i, trophy, next))
            ++count;
    return formatString("%d", count);
}

// A statistic named by text: a character statistic, or a fun one.
int statNamed(const String& text, bool characterStat)
{
    // The two name lookups give numbers from different enumerations, both turned into int. The
    // caller must pass the same characterStat on to the profile, or the number would be read as
    // the wrong kind of statistic.
    return characterStat ? int(characterStatFromName(text)) : int(characterFunStatFromName(text));
}

String coloredGameTime()
{
    const Time* time = gameTime();
    World* world = World::instance();
    if (!time || !world)
        return String();
    // Orange stands for a time that meets neither test. Great is asked before good, so a time
    // within both limits is shown in green, not yellow.
    ColorType color = ColorType::Orange;
    if (world->isWithinGreatTime(*time))
        color = ColorType::Green;
    else if (world->isWithinGoodTime(*time))
        color = ColorType::Yellow;
    return ColorSystem::getColorCode(color) + time->getText(false, clockEpsilon);
}

// The player's own covenant object; null outside a covenant game.
PlayerCovenantClient* playerCovenant()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getPlayerCovenant() : nullptr;
}

// The covenant the player talks to or trades with; null when none.
CovenantClient* dialogueCovenant(GameClient* game)
{
    return game ? game->getCovenant(game->getSelectedCovenant(), false) : nullptr;
}

// The base taxes, every trade route's value and the guard costs, a line each.
String covenantTaxesVerbose(GameClient& game, CovenantBase& covenant)
{
    String out = formatString("$$BaseTaxes$$: %d\n", covenant.getBaseTaxes());
    // Remembers whether any route was printed, so that the line about having none appears only
    // when the loop added nothing.
    bool routes = false;
    for (int i = 0; i < game.getCovenantCount(); ++i) {
        if (covenant.getTradeRoute(i) == TradeRoute::None)
            continue;
        out.appendFormat("$$TradeWith$$ %s: %d\n", game.getCovenantName(i).c_str(), covenant.getTradeRouteIncome(i));
        routes = true;
    }
    if (!routes)
        out += "$$NoTradeRoutes$$\n";
    const int guards = covenant.getGuardCosts();
    // Costs are shown with a minus sign because they lower the income. Anything below 1 is written
    // as a plain 0, which avoids "-0".
    out += guards >= 1 ? formatString("$$GuardCosts$$: -%d\n", guards) : String("$$GuardCosts$$: 0\n");
    return out;
}

// How covenant a stands with the player's covenant, then with every other
// live covenant; empty for the player's own covenant or a fallen one.
String relationWithPlayerCovenant(GameClient& game, CovenantBase* a, const PlayerCovenantClient* own)
{
    // These tests come first because the rest compares the covenant with the player's own. A
    // covenant has no relation to itself worth showing, and a destroyed one gets no text at all.
    if (!a || !own || a->destroyed || a->index == own->index)
        return String();
    // The player's covenant is taken to stand last in the list. With 5 covenants its relation is
    // read at index 4, and the loop below covers 0 to 3, so it is not listed a second time.
    const int count = game.getCovenantCount();
    String out = formatString("$$RelationWith$$ %s %.1f (max 100.0)\n", own->getName().c_str(),
                              double(a->getRelation(count - 1)));
    for (int j = 0; j < count - 1; ++j) {
        const CovenantClient* other = game.getCovenant(j, false);
        // The covenant itself, destroyed ones and empty places in the list are left out.
        if (!other || other == a || other->destroyed)
            continue;
        out.appendFormat("  $$ShortRelationWith$$ %s %.1f\n", game.getCovenantName(j).c_str(),
                         double(a->getRelation(j)));
    }
    return out;
}

// The covenant raiding the given one: the first live covenant of the list
// whose raid target it is; -1 when none.
int raiderOf(GameClient& game, const CovenantBase& covenant)
{
    for (int k = 0; k < game.getCovenantCount(); ++k) {
        const CovenantClient* other = game.getCovenant(k, false);
        // The covenant's own index is left out, so it can never be named as its own raider. If
        // several covenants raid the same target, the one with the lowest index is the answer.
        if (other && !other->destroyed && k != covenant.index && other->raidTarget == covenant.index)
            return k;
    }
    return -1;
}

// A rumour of planning r about the dialogue covenant, with its cost in red
// when the player's covenant cannot pay it.
String rumorText(int r, const PlayerCovenantClient* own, const CovenantClient* other)
{
    const GameRules* rules = GameRules::instance();
    // The range test must come before the cast to RumorPlanning below, since r comes from the
    // widget's value and may be any int.
    if (!own || !other || !rules || r < 0 || r >= rumorPlanningCount)
        return String();
    // The price depends on the level of the covenant the rumour is about, not on the player's.
    // Money equal to the cost is enough: with 500 in hand and a cost of 500 the number is not
    // coloured.
    const int cost = rules->getRumorCost(RumorPlanning(r), other->level);
    const String color = own->getStat(CovenantStat::Money) < cost ? ColorSystem::getColorCode(ColorType::Red)
                                                                  : String();
    // The planning counts from 0 but the text keys from 1, so r = 0 gives "$$RumorText1$$".
    return formatString("$$RumorText%d$$", r + 1) + LocSystem::buildKey("RumorCost", "%s%d", color.c_str(), cost);
}

String rankEnding(int number)
{
    const LocSystem* loc = LocSystem::instance();
    return loc ? loc->getRankEnding(number) : String();
}

// One count of a win's progress: the key for exactly one, else the key for many.
String countKey(int count, const char* one, const char* many)
{
    // Zero takes the key for many, since only a count of exactly 1 has a key of its own.
    return count == 1 ? LocSystem::buildKey(one, "%d", 1) : LocSystem::buildKey(many, "%d", count);
}

// How far the player's covenant is from winning, and what remains.
String winText(UITextSource source, GameClient& game, PlayerCovenantClient* own)
{
    const int eliminated = game.countEliminatedCovenants(own);
    const int others = game.countOtherCovenants(own);
    const int allies = game.countAllies(own);
    // Ranks count from 0 for the strongest covenant. Without a covenant of the player's the rank
    // is -1, since there is no index to ask for.
    const int rank = own ? game.getStrengthRank(own->index) : -1;
    // The progress texts build on one another: the alliance text is the military one with the
    // allies added, and the diplomatic one adds the rank to that. A change to this line therefore
    // shows in all three.
    const String destroyed = "$$WinProgressStart$$" +
                             countKey(eliminated, "WinProgressOneDestroyed", "WinProgressDestroyed");
    const String allied = destroyed + "$$WinProgressSeperator$$" +
                          countKey(allies, "WinProgressOneAlliance", "WinProgressAlliance");
    // Allies need not be destroyed, so they are taken off the others. With 4 others and 3 allies
    // the count is 1, which picks the key for one.
    const String toDestroy = countKey(others - allies, "WinRemainingOneDestroyAlly", "WinRemainingDestroyAlly");
    switch (source) {
    case UITextSource::MilitaryWinProgress:
        return destroyed;
    case UITextSource::AllianceWinProgress:
        return allied;
    case UITextSource::DiplomaticWinProgress:
        return allied + "$$WinProgressSeperator$$" +
               LocSystem::buildKey("WinProgressRank", "%d%s", rank + 1, rankEnding(rank + 1).c_str());
    case UITextSource::MilitaryWinRemaining:
        // The military win counts all the others, allies included, where the two other kinds of
        // win use toDestroy.
        return "$$ForMilitaryWin$$" + countKey(others, "WinRemainingOneDestroy", "WinRemainingDestroy");
    case UITextSource::AllianceWinRemaining:
        return "$$ForAllianceWin$$" + toDestroy;
    case UITextSource::DiplomaticWinRemaining:
        // The part about rank is added unless the covenant already stands first, which is rank 0.
        return "$$ForDiplomaticWin$$" + toDestroy + (rank != 0 ? "$$WinRemainingRank$$" : "");
    default:
        return String();
    }
}

// The recruit standing for an entity: one of the covenant's recruits, or the
// one it may take on; null when neither.
const RecruitClient* recruitFor(const EntityClient* entity)
{
    const PlayerCovenantClient* own = playerCovenant();
    if (!own || !entity)
        return nullptr;
    // Recruits already taken on are looked up first, so an entity that is both a recruit and a
    // special candidate is shown from the covenant's own list.
    if (const RecruitClient* recruit = own->getRecruit(own->findRecruit(entity)))
        return recruit;
    return own->isSpecialRecruitEntity(entity) ? own->potentialRecruit : nullptr;
}

// The base names of a recruit's skills, a line each.
String recruitSkills(const RecruitClient* recruit)
{
    Database* database = Database::instance();
    if (!recruit || !database)
        return String();
    String out;
    // An id that has no database entry is skipped. Every name ends with a line break, the last one
    // too.
    for (int id : recruit->skills)
        if (DatabaseEntry* entry = database->getEntryById(id))
            out += entry->getString("BaseName") + "\n";
    return out;
}
}

// ---- the rules of their own ----

ColorType UITextSources::levelDifferenceColor(int d)
{
    // The bounds are tested from low to high, so each test only needs its upper end. The bands
    // are: -5 and below grey, -4 to -2 green, -1 to 2 yellow, 3 and 4 orange, exactly 5 red, 6 and
    // above purple. Changing the order of the tests would change the bands.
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

String UITextSources::powerSourcesText(const CharacterClass* characterClass)
{
    if (!characterClass)
        return String();
    // The gains are paired with their text keys in the order they are shown. A new source of power
    // needs its row here to appear in the text.
    const std::pair<float, const char*> sources[] = {
        {characterClass->PowerGainOnHit, "PowerSourceOnHit"},
        {characterClass->PowerGainOnDamage, "PowerSourceOnDamage"},
        {characterClass->PowerGainOnBlockOrParry, "PowerSourceOnBlockOrParry"},
        {characterClass->PowerGainOnCriticalHit, "PowerSourceOnCriticalHit"},
        {characterClass->PowerGainOnCrushingBlow, "PowerSourceOnCrushingBlow"},
        {characterClass->PowerGainOnDeepWounds, "PowerSourceOnDeepWounds"},
        {characterClass->PowerGainOnKill, "PowerSourceOnKill"},
    };
    String out;
    // A gain of zero or less is left out, so a class with no gains gives an empty text. The others
    // are shown with the power's name and one decimal, so 2.5 is written "2.5".
    for (const auto& [value, key] : sources)
        if (value > 0.0f)
            out += LocSystem::buildKey(key, "%s %.1f", characterClass->PowerName.c_str(), double(value));
    return out;
}

String UITextSources::bagCapacityText(int items, int slots)
{
    String out;
    // Red begins above nine tenths, not at it: 18 of 20 is 0.9 and stays plain, while 19 of 20 is
    // 0.95 and turns red. The test for slots keeps an inventory without bag slots from dividing by
    // zero; it shows "0/0".
    if (slots > 0 && double(items) / double(slots) > 0.9)
        out = ColorSystem::getColorCode(ColorType::Red);
    out.appendFormat("%d/%d", items, slots);
    return out;
}

String UITextSources::scoreBonusText(float multiplier)
{
    // Only a multiplier of exactly 1 counts as no bonus, so the comparison is made without a
    // tolerance.
    if (multiplier == 1.0f)
        return "$$NoScoreBonus$$";
    return percentBonusText(multiplier);
}

String UITextSources::percentBonusText(float multiplier)
{
    String out;
    // The multiplier is turned into the percentage above 1 and rounded to a whole number: 1.25
    // becomes 0.25, then 25, and is written "+25%".
    out.assignFormat("+%.0f%%", double((multiplier - 1.0f) * 100.0f));
    return out;
}

// A level holding a quest of the player's is named in green.
static String questLevelColor(const PlayerClient& player, int level)
{
    return player.hasQuestOnLevel(level) ? ColorSystem::getColorCode(ColorType::Green) : String();
}

// ---- the sources ----

String UIWidget::getTextSourceText(UITextSource source, int value, const String& text)
{
    // Fetched once for all the cases. Any of the four may be null, so each case tests those it
    // uses before it reads from them.
    PlayerClient* player = localPlayer();
    GameClient* game = GameClient::instance();
    World* world = World::instance();
    GameRules* rules = GameRules::instance();
    // Every case returns by itself and none uses break. A new case must return on every path too,
    // or it would run on into the next source.
    switch (source) {
    // ---- the local player ----
    case UITextSource::PlayerName:
        return player ? player->playerName : String();
    case UITextSource::PlayerLevel:
        return player ? number(player->getStat(CharacterStat::Level)) : String();
    case UITextSource::PlayerStat:
        return player ? LocSystem::formatNumber(player->getStat(characterStatFromName(text))) : String();
    case UITextSource::BagCapacity:
        return bagCapacity();
    case UITextSource::WorldMapAreaName: {
        const WorldMap* map = WorldMap::instance();
        if (!player || !world || !map)
            return String();
        // The level shown on the map decides both the name and the quest colour, and it may differ
        // from the one the player stands on. AreaName below uses the player's position instead.
        const int level = map->getViewedLevel();
        return questLevelColor(*player, level) + world->getLevelName(level);
    }
    case UITextSource::AreaName:
        if (!player || !world)
            return String();
        return questLevelColor(*player, player->position.level) + world->getLevelNameOfPosition(player->position);

    // ---- user variables, plain text and keys ----
    case UITextSource::UserVar:
        // UserVar reads the variable tied to this widget, while SpecifiedUserVar just below reads
        // the one named by the text.
        return getUserVarValue();
    case UITextSource::SpecifiedUserVar: {
        UserVarSystemBase* vars = UserVarSystemBase::instance();
        return vars ? vars->getString(text) : String();
    }
    case UITextSource::Text:
        return text;
    case UITextSource::VirtualKeyRealKeyName: {
        VirtualKeySystem* keys = VirtualKeySystem::instance();
        // The code is -1 both for an unknown key and for a missing key system, so the test on the
        // next line also protects the use of the pointer there.
        const int code = keys ? keys->findVirtualKey(text, true) : -1;
        return code >= 0 ? keys->getMappedKeyText(code) : String();
    }
    case UITextSource::HotKey:
        return getHotKeyText(text);
    case UITextSource::NamedHotKey:
        return getKeyName(parseHotKey(text));

    // ---- menus, help and the client players ----
    case UITextSource::ShelfName:
        // Shelves count from 0 inside and from 1 on screen, so value 0 reads "$$Shelf$$ 1".
        return "$$Shelf$$ " + number(value + 1);
    case UITextSource::SubmenuName: {
        UIMenu* sub = menu_ ? menu_->getSubMenu(value) : nullptr;
        return sub ? sub->getName() : String();
    }
    case UITextSource::HelpTopic:
        // The topic becomes part of the key itself: a HelpTopic of "Trade" gives
        // "$$HelpTextTrade$$", and its title "$$HelpTitleTrade$$". Each topic therefore needs both
        // texts under names formed this way.
        return "$$HelpText" + varText("HelpTopic") + "$$";
    case UITextSource::HelpTopicTitle:
        return "$$HelpTitle" + varText("HelpTopic") + "$$";
    case UITextSource::ClientName: {
        ClientFrontEnd* client = ClientFrontEnd::instance();
        return client ? client->getServerPlayerName(entityIndex_) : String();
    }
    case UITextSource::SelectedCharacterClassDescription: {
        // The class is the one named by the widget's user variable, so this works without a
        // player.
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
        // The world's name serves only to find its database entry; the text shown is that entry's
        // Name, and it is empty when no such entry exists.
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
        // The time is tested together with the world because it is dereferenced in the call.
        // Without either one the text stays empty.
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
        // A named adventure is counted from its database entry, so its world need not be loaded.
        // Only an empty name falls back to the current world, and without a world the answer is 0.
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
    case UITextSource::HardcoreTop10:
        // The call is static, so the list can be shown without a running game client.
        return GameClient::getSavedCharacterText(10);
    case UITextSource::None:
    case UITextSource::TextFile:
    case UITextSource::TextFileDirect:
    case UITextSource::TextFileUserVar:
    case UITextSource::DecreaseAttributeMoney:
        return String();

    case UITextSource::PlayerClassName: {
        const CharacterClass* characterClass = player ? player->characterClass : nullptr;
        return characterClass ? characterClass->getDisplayName(player->getStats(), -1, -1) : String();
    }
    case UITextSource::PowerName: {
        const EntityClient* entity = getEntity();
        return entity && entity->characterClass ? entity->characterClass->PowerName : String();
    }
    case UITextSource::PowerSources: {
        const EntityClient* entity = getEntity();
        return entity ? UITextSources::powerSourcesText(entity->characterClass) : String();
    }
    case UITextSource::EntityLevel: {
        const EntityClient* entity = getEntity();
        if (!entity)
            return String();
        // The colour follows the difference to the player's level, while the number is the
        // entity's own level. The difference is not shown as a figure.
        return ColorSystem::getColorCode(UITextSources::levelDifferenceColor(getEntityLevelAbovePlayer())) +
               number(entity->level);
    }
    case UITextSource::ClientInfo: {
        const ClientFrontEnd* client = ClientFrontEnd::instance();
        if (!client)
            return String();
        String out = client->getServerPlayerName(entityIndex_);
        out.appendFormat(" - $$LevelAbrev$$ %d \n$$Location$$: ", client->getServerPlayerLevel(entityIndex_));
        return out + client->getServerPlayerLocation(entityIndex_);
    }
    case UITextSource::PlayerNamesAndLocations: {
        String out;
        if (const ClientFrontEnd* client = ClientFrontEnd::instance())
            client->appendServerPlayerList(out);
        return out;
    }
    // The tooltip's text: usage hints unless short, the name and the title (the tag) as asked.
    case UITextSource::SelectedFullName:
    case UITextSource::SelectedName:
    case UITextSource::SelectedTitle: {
        const EntityClient* selected = player ? player->selectedTarget.get() : nullptr;
        if (!selected)
            return String();
        // The two flags turn three sources into one call: SelectedFullName sets both, SelectedName
        // only the name, SelectedTitle only the title.
        const bool withName = source != UITextSource::SelectedTitle;
        const bool withTitle = source != UITextSource::SelectedName;
        return selected->getHoverText(true, withName, withTitle, false);
    }
    case UITextSource::EntityName:
    case UITextSource::EntityNameSimple: {
        const EntityClient* entity = getEntity();
        // The first argument is the short form, without usage hints. It is set for
        // EntityNameSimple only, whereas the texts of the selected target above are always short.
        return entity ? entity->getHoverText(source == UITextSource::EntityNameSimple, true, true, false) : String();
    }
    case UITextSource::PlayerNameAndTitle:
        return player ? player->getNameWithTitle() : String();
    case UITextSource::PlayerTitle:
        return player ? player->getPlayerTitle() : String();
    case UITextSource::PlayerOptions:
    case UITextSource::PlayerOptionsFull:
        return player ? player->getGameModeText(source == UITextSource::PlayerOptionsFull) : String();
    case UITextSource::TimedEventType: {
        const EntityClient* entity = getEntity();
        // A timer type of 0 means that no timed action is running, so it is tested before the
        // number is turned into a TimedAction.
        return entity && entity->getTimerType() != 0 ? timedActionToName(TimedAction(entity->getTimerType()), true)
                                                     : String();
    }
    // What the selected town person has and feels; the server sends both only for the selection.
    case UITextSource::NpcHappiness:
    case UITextSource::NpcMoney:
    case UITextSource::NpcDonation: {
        const EntityClient* npc = player ? player->selectedTarget.get() : nullptr;
        // The target must be a town person; for any other selected entity the three sources answer
        // an empty text.
        if (!npc || !npc->isNpc)
            return String();
        if (source == UITextSource::NpcHappiness)
            return number(npc->happiness);
        if (source == UITextSource::NpcMoney)
            return formatMoney(npc->money, true);
        // Only the donation needs the rules, so they are tested here and not at the top, where
        // their absence would also hide happiness and money.
        if (!rules)
            return String();
        // The first sum is what the rules set for the npc's level, the second what the player has
        // to pay with.
        return LocSystem::buildKey("NpcDonationDesc", "%s %s",
                                   formatMoney(rules->getDonation(npc->level), true).c_str(),
                                   formatMoney(player->getStat(CharacterStat::Money), true).c_str());
    }
    case UITextSource::IdentifyAll:
        return identifyAll();
    case UITextSource::RepairAll:
        return repairAll();
    case UITextSource::BrokenItemList:
        return brokenItemList();
    case UITextSource::TomesOnBookshelf:
        return tomesOnBookshelf();
    case UITextSource::SkillTreeName: {
        // The player is passed along with the tree number, since the class alone does not settle
        // which tree a number stands for.
        const SkillTree* tree = player && player->characterClass ? player->characterClass->getSkillTree(value, player)
                                                                 : nullptr;
        return tree ? tree->Name : String();
    }
    case UITextSource::SkillName: {
        const SkillDefinition* skill = player ? player->getSkill(0, value) : nullptr;
        return skill ? skill->Name : String();
    }
    case UITextSource::SelectedHybridTreeDescription: {
        const ClientFrontEnd* client = ClientFrontEnd::instance();
        const SkillTree* tree = client ? client->getPickedSkillTree() : nullptr;
        return tree ? tree->Desc : String();
    }
    case UITextSource::DeathsScoreBonus:
        return player && rules ? UITextSources::scoreBonusText(
                                     rules->getDeathScoreMult(player->funStats.getStat(int(CharacterFunStat::Deaths))))
                               : String();
    case UITextSource::KillAllMonstersScoreBonus:
        if (!player || !rules)
            return String();
        if (player->funStats.getStat(int(CharacterFunStat::DestroyedByMonsters)) != 0)
            return UITextSources::percentBonusText(rules->KillAllMonstersScoreMult);
        return "$$NoScoreBonus$$";
    case UITextSource::PlayerMonsterStatKills:
    case UITextSource::PlayerMonsterStatDeaths: {
        UserVarSystemBase* vars = UserVarSystemBase::instance();
        // The text names a user variable, and that variable holds the entry whose count is wanted.
        // Two steps are needed so that one widget can follow a changing selection.
        const String entry = vars ? vars->getString(text) : String();
        if (!player)
            return String();
        return LocSystem::formatNumber(source == UITextSource::PlayerMonsterStatKills ? player->getKillCount(entry)
                                                                                      : player->getDeathCount(entry));
    }
    // ---- covenants and diplomacy ----
    case UITextSource::CovenantName:
    case UITextSource::CovenantShortName:
    case UITextSource::ColoredCovenantName:
    case UITextSource::ColoredCovenantShortName:
    case UITextSource::CovenantTaxesSimple:
    case UITextSource::CovenantTaxes:
    case UITextSource::CovenantTaxesVerbose:
    case UITextSource::RelationWithPlayerCovenant:
    case UITextSource::RaidingCovenant: {
        // The player's own covenant object for its widgets, else the replica.
        const int index = getCovenantIndex();
        // The cast gives both sides of the choice a common pointer type. Without it
        // PlayerCovenantClient and CovenantClient pointers could not stand in the same expression.
        CovenantBase* covenant = entityType_ == UIEntity::PlayerCovenant
                                     ? static_cast<CovenantBase*>(playerCovenant())
                                     : (game ? game->getCovenant(index, false) : nullptr);
        // Tested once here for the whole group, which is why the inner switch can use both without
        // asking again.
        if (!covenant || !game)
            return String();
        switch (source) {
        case UITextSource::CovenantName:
            return "$$" + covenant->getName() + "$$";
        case UITextSource::CovenantShortName:
            return covenant->getShortName();
        case UITextSource::ColoredCovenantName:
            // The coloured names come from the game by index, not from the covenant object, which
            // served only for the test above.
            return game->getCovenantName(index);
        case UITextSource::ColoredCovenantShortName:
            // A widget that does not stand for an enemy covenant falls back to the last index, the
            // place of the player's own covenant, as in relationWithPlayerCovenant.
            return game->getCovenantShortName(entityType_ == UIEntity::EnemyCovenant ? entityIndex_
                                                                                     : game->getCovenantCount() - 1);
        case UITextSource::CovenantTaxesSimple:
            return formatString("%d $$Taxes$$", covenant->getTaxes());
        case UITextSource::CovenantTaxes:
            return formatString("$$TaxesAbrev$$: %d", covenant->getTaxes());
        case UITextSource::CovenantTaxesVerbose:
            return covenantTaxesVerbose(*game, *covenant);
        case UITextSource::RelationWithPlayerCovenant:
            return relationWithPlayerCovenant(*game, covenant, playerCovenant());
        // The default stands for RaidingCovenant, the one source of the group that has no case of
        // its own here. A source added to the outer labels needs its own case, or it would answer
        // with the raider.
        default: {
            const int raider = raiderOf(*game, *covenant);
            return raider == -1 ? String()
                                : LocSystem::buildKey("RaidingCovenant", "%s", game->getCovenantName(raider).c_str());
        }
        }
    }
    case UITextSource::CovenantInfluenceRank:
    case UITextSource::CovenantPowerRank: {
        const int index = getCovenantIndex();
        // An index of -1 means the widget stands for no covenant, so it must not reach the rank
        // functions.
        if (!game || index == -1)
            return String();
        // Both ranks count from 0 and are shown from 1: the first covenant has rank 0 and reads
        // "#1".
        if (source == UITextSource::CovenantInfluenceRank)
            return formatString("$$InfluenceAbrev$$: #%d", game->getInfluenceRank(index) + 1);
        return formatString("$$PowerAbrev$$: #%d", game->getStrengthRank(index) + 1);
    }
    case UITextSource::CovenantHas:
    case UITextSource::CovenantOffers: {
        // The covenant is looked up only to make sure there is one; the name itself comes from the
        // game under the same index.
        if (!dialogueCovenant(game))
            return String();
        return LocSystem::buildKey(source == UITextSource::CovenantHas ? "XCovenantHas" : "XCovenantOffers", "%s",
                                   game->getCovenantName(game->getSelectedCovenant()).c_str());
    }
    case UITextSource::RumorText:
        return rumorText(value, playerCovenant(), dialogueCovenant(game));
    case UITextSource::MilitaryWinProgress:
    case UITextSource::MilitaryWinRemaining:
    case UITextSource::DiplomaticWinProgress:
    case UITextSource::DiplomaticWinRemaining:
    case UITextSource::AllianceWinProgress:
    case UITextSource::AllianceWinRemaining:
        return game ? winText(source, *game, playerCovenant()) : String();
    case UITextSource::RecruitSkills:
        // Only a widget of the selected recruit answers. Its entity is matched to a recruit first,
        // because the skills are kept with the recruit, not with the entity.
        return entityType_ == UIEntity::SelectedRecruit ? recruitSkills(recruitFor(getEntity())) : String();
    // ---- trading ----
    case UITextSource::WeOffer:
        if (!player)
            return String();
        // An agreement holds for one version of the trade only. When the version moves on, the
        // numbers no longer match and the finalized mark goes away by itself, with no flag to
        // reset.
        return String("$$WeOffer$$") + (player->agreedTradeVersion == player->tradeVersion ? "$$TradeFinalized$$" : "");
    case UITextSource::PlayerOffers: {
        const ClientFrontEnd* client = ClientFrontEnd::instance();
        if (!player || !client)
            return String();
        const String partner = client->getServerPlayerNameByEntnum(player->tradePartnerEntnum);
        // The partner's agreement is tested against the same trade version as the player's own, so
        // one change to the trade outdates both marks.
        return LocSystem::buildKey("XPlayerOffers", "%s", partner.c_str()) +
               (player->partnerAgreedTradeVersion == player->tradeVersion ? "$$TradeFinalized$$" : "");
    }
    case UITextSource::TradeRequest: {
        String out;
        appendTradeRequest(out);
        return out;
    }
    case UITextSource::FoodSupplyPrice:
    case UITextSource::DrinkSupplyPrice:
    case UITextSource::ItemSupplyPrice: {
        const GameClient* client = GameClient::instance();
        if (!client)
            return String();
        const bool food = source == UITextSource::FoodSupplyPrice;
        const bool drink = source == UITextSource::DrinkSupplyPrice;
        // Any source of the three that is neither food nor drink is the item price, so the last
        // branch needs no test.
        const float factor = food ? client->FoodPriceMult : drink ? client->DrinkPriceMult : client->ItemPriceMult;
        // The factor is shown as the change from the normal price in whole percent: 1.25 gives 25,
        // and 0.75 gives -25.
        return LocSystem::buildKey(food    ? "FoodSupplyPriceDesc"
                                   : drink ? "DrinkSupplyPriceDesc"
                                           : "ItemSupplyPriceDesc",
                                   "%.0f", double((factor - 1.0f) * 100.0f));
    }
    // ---- quests ----
    case UITextSource::QuestText: {
        if (!player)
            return String();
        // A player without quests gets a text saying so, before the slot is looked at.
        if (player->getNumQuests() == 0)
            return "$$NoActiveQuests$$";
        // The widget's user variable overrides its fixed value when it holds something. With a
        // value of 0 and a variable of "3", slot 3 is shown.
        const String slot = getUserVarValue();
        return player->getQuestSlotStatusText(slot.empty() ? value : slot.toInt());
    }
    case UITextSource::QuestTitle:
        return player ? player->getQuestSlotText(value, false) : String();
    case UITextSource::PotentialQuestText: {
        UserVarSystemBase* vars = UserVarSystemBase::instance();
        const String selectedQuest = vars ? vars->getString("SelectedQuest") : String();
        QuestClient* quest = game && !selectedQuest.empty() ? game->getQuest(selectedQuest.toInt()) : nullptr;
        // The quest is tested before the entity: with nothing selected the widget says that there
        // are no new quests, even when no character is found.
        if (!quest || !quest->isValid())
            return "$$NoNewQuestsAvailable$$";
        // The character the player talks to; a widget of no menu of its own asks its entity.
        const ClientFrontEnd* front = ClientFrontEnd::instance();
        const EntityClient* entity = front ? front->getSelectedEntity() : nullptr;
        if (!entity)
            entity = getEntity();
        if (!entity || !player)
            return String();
        // The entity must still have a quest for the player. If not, the quest left over in
        // SelectedQuest is not described.
        if (!entity->hasQuestForPlayer())
            return "$$NoNewQuestsAvailable$$";
        return quest->getDescription(player->getStat(CharacterStat::Level), game->getGameTime());
    }
    case UITextSource::SolvedQuestText:
    case UITextSource::SolvedQuestTitle: {
        const EntityClient* target = player ? player->selectedTarget.get() : nullptr;
        // Without a target the slot is -1, the same as for a target with no finished quest, so one
        // test covers both.
        const int slot = target ? target->findFinishedQuestForPlayer() : -1;
        if (!game || slot == -1)
            return String();
        return source == UITextSource::SolvedQuestText ? game->getQuestStatusText(slot)
                                                       : game->getQuestText(slot, false);
    }
    case UITextSource::ShortestTimeQuestTitle:
    case UITextSource::ShortestTimeQuestTime: {
        QuestClient* urgent = player ? player->getMostUrgentQuest() : nullptr;
        if (!urgent || !game)
            return String();
        // The time left is measured against the game clock, not the time of day, and shown to a
        // twentieth of a second like the clock texts.
        if (source == UITextSource::ShortestTimeQuestTime)
            return formatSeconds(urgent->getSecondsLeft(game->getGameTime()), false, 0.05f);
        // The call gets a copy of the level, so the player's position stays as it is whatever the
        // call does with it.
        int levelId = player->position.level;
        return urgent->getTitle(false, levelId, false, false);
    }
    case UITextSource::QuestQuestion:
    case UITextSource::QuestAnswer: {
        // The question the selected character asks for the quest it stands for.
        const EntityClient* target = player ? player->selectedTarget.get() : nullptr;
        if (!target)
            return String();
        // The value picks which answer is shown and has no meaning for the question.
        return source == UITextSource::QuestQuestion ? target->getQuestName() : target->getQuestText(value);
    }
    // ---- the user profile ----
    case UITextSource::UserName:
        return game ? game->getUserName() : String();
    case UITextSource::UserDifficulty: {
        const UserProfile* profile = game ? game->getUserProfile() : nullptr;
        // The name of the level forms part of the key: a level named "Hard" would give
        // "$$HardDiff$$".
        return profile ? "$$" + worldDifficultyLevelName(WorldDifficultyLevel(profile->getDifficulty())) + "Diff$$"
                       : String();
    }
    case UITextSource::UserTotalScore:
    case UITextSource::UserTotalStat:
    case UITextSource::UserTotalFunStat:
    case UITextSource::UserBestStat:
    case UITextSource::UserBestFunStat: {
        const UserProfile* profile = game ? game->getUserProfile() : nullptr;
        if (!profile)
            return String();
        // Five sources are folded into two flags and one number. UserBestFunStat, for example,
        // makes characterStat false and best true, so the text is looked up among the fun
        // statistics and the best adventure is asked for.
        const bool characterStat = source != UITextSource::UserTotalFunStat && source != UITextSource::UserBestFunStat;
        // The total score has its statistic fixed here and ignores the text; the other four
        // sources name theirs by text.
        const int stat = source == UITextSource::UserTotalScore ? int(CharacterStat::Score)
                                                                : statNamed(text, characterStat);
        const bool best = source == UITextSource::UserBestStat || source == UITextSource::UserBestFunStat;
        return LocSystem::formatNumber(best ? profile->getBestAdventureStat(stat, true, characterStat)
                                            : profile->getAdventureStatTotal(stat, true, characterStat));
    }
    case UITextSource::AdventureHighestStat:
    case UITextSource::AdventureLowestStat:
    case UITextSource::AdventureHighestFunStat:
    case UITextSource::AdventureLowestFunStat: {
        const UserProfile* profile = game ? game->getUserProfile() : nullptr;
        if (!profile)
            return String();
        // The same folding for a single adventure: AdventureLowestFunStat makes both flags false.
        // The adventure is the one named by the widget's user variable.
        const bool characterStat = source == UITextSource::AdventureHighestStat ||
                                   source == UITextSource::AdventureLowestStat;
        const bool highest = source == UITextSource::AdventureHighestStat ||
                             source == UITextSource::AdventureHighestFunStat;
        return LocSystem::formatNumber(profile->getAdventureStat(
            profile->findAdventure(getUserVarValue()), statNamed(text, characterStat), highest, characterStat));
    }
    case UITextSource::UserMonsterStatKills:
    case UITextSource::UserMonsterStatDeaths: {
        const UserProfile* profile = game ? game->getUserProfile() : nullptr;
        UserVarSystemBase* vars = UserVarSystemBase::instance();
        // As for the player's own counts, the text names a variable that holds the entry. The
        // numbers here come from the profile instead of the current player.
        const String entry = vars ? vars->getString(text) : String();
        if (!profile)
            return String();
        return LocSystem::formatNumber(source == UITextSource::UserMonsterStatKills ? profile->getKillCount(entry)
                                                                                    : profile->getDeathCount(entry));
    }
    case UITextSource::UnlockText:
    case UITextSource::UnlockTextSimple: {
        String out;
        // The game adds to the text handed in, so without a game the answer stays empty. The
        // unlock is chosen by the widget's unlockName_, not by the text.
        if (game)
            game->getUnlockText(unlockName_, source == UITextSource::UnlockTextSimple, out);
        return out;
    }
    case UITextSource::NumTrophies:
        return numTrophies(game ? game->getUserProfile() : nullptr, text);
    case UITextSource::NumAdventuresClassWon: {
        const UserProfile* profile = game ? game->getUserProfile() : nullptr;
        int count = 0;
        // The profile is part of the loop condition, so a missing one gives "0" rather than an
        // empty text, the same as numTrophies does.
        for (int i = 0; profile && i < profile->getNumAdventures(); ++i)
            if (profile->adventureHasName(i, varText("PlayerClass")))
                ++count;
        return formatString("%d", count);
    }
    case UITextSource::NewUnlocks: {
        String out;
        if (const UserProfile* profile = game ? game->getUserProfile() : nullptr)
            profile->checkUnlocks(out);
        return out;
    }
    case UITextSource::MasterServerZoneName: {
        const MasterServerClient* master = MasterServerClient::instance();
        return master ? "$$" + master->getZoneName() + "$$" : String();
    }
    case UITextSource::NetworkInfo: {
        // The byte rates of this process's traffic to the server and client ports.
        const NetworkSystem* net = NetworkSystem::instance();
        // Both rates start at zero because they are filled in only when there is a network system;
        // without one the text reads "0 / 0".
        float toServer = 0.0f, toClient = 0.0f;
        if (net)
            net->getByteRates(toServer, toClient);
        return formatString("%.0f / %.0f", double(toServer), double(toClient));
    }
    // A source with no case above gives an empty text, so a newly added value stays blank until it
    // gets its case.
    default:
        return String();
    }
}

void UIWidget::appendTradeRequest(String& out)
{
    // Adds to the text handed in and leaves it unchanged when there is no player or client, so the
    // caller must pass an empty one to get the request alone.
    const PlayerClient* player = localPlayer();
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    if (!player || !client)
        return;
    // Read every frame while the game runs, the request shown or not. The
    // key's name alone is too long to be held without an allocation, so the
    // key is put together in the text rather than built on its own.
    out += "$$TradeRequestInfo";
    // The argument must stand between the key's name and the closing marks, so the three additions
    // have to keep this order. The name is that of the player who asks for the trade, not of the
    // current partner.
    out += LocSystem::buildArgument("%s", client->getServerPlayerNameByEntnum(player->tradeRequesterEntnum).c_str());
    out += "$$";
}
