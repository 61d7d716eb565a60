// The character exports: the sheet gathered from the local player, the two
// markups built over it and the files and mail they go to.

#include "client/CharacterExport.h"

#include <cctype>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "items/ItemDescription.h"
#include "items/Money.h"
#include "platform/PlatformSystem.h"
#include "platform/TimerSystem.h"
#include "platform/WebLinks.h"
#include "render/GraphicsSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"

namespace {

// Turns the local player into a character sheet and writes it as an HTML page, forum markup or
// plain journal text. CharacterSheet::fromLocalPlayer takes a snapshot, and the builders read only
// that. HTML and forum text share buildBody, which writes through a Builder and a Markup and
// leaves "$$" keys and "^c" colour codes in place; buildHtml and buildForumText then translate,
// convert the colours and strip what is left, in that order. The journal text is built separately
// and returned with its keys unresolved. The export commands write files to the user's folder, and
// the mail command goes through the clipboard.
constexpr int popColor = 145;
// The number of slots fromLocalPlayer looks through. Empty ones are skipped, so a sheet can list
// fewer items.
constexpr int equipmentSlots = 18;
constexpr const char* productAddress = "https://quellmoor.org/";
constexpr const char* productLinkText = "Quellmoor";

// The two markups: the tags by index (4 paragraph, 5 first heading, 6 second
// heading, 7 centre), the line end and the link.
struct Markup {
    // Chooses the tag table for the methods below; false means forum markup.
    bool html;
    // HTML tags are put together from a bare name, while forum tags are stored whole because their
    // opening and closing forms differ. SecondHeading gives <h2> in one and [SIZE="3"] in the
    // other. The index is not checked and must be 0 to 7.
    String open(int tag) const
    {
        if (html)
            return String("<") + htmlTags[tag] + ">";
        return forumTags[tag][0];
    }
    String close(int tag) const
    {
        if (html)
            return String("</") + htmlTags[tag] + ">";
        return forumTags[tag][1];
    }
    String link(const String& address, const String& text) const
    {
        if (html)
            return "<a href=\"" + address + "\">" + text + "</a>";
        return "[URL=\"" + address + "\"]" + text + "[/URL]";
    }
    static constexpr const char* htmlTags[8] = {"html", "head", "title", "body", "p", "h1", "h2", "center"};
    // Pairs of opening and closing text, in the same order as htmlTags. The first four are empty
    // because forum text has no document frame, and a paragraph is made of line breaks alone.
    static constexpr const char* forumTags[8][2] = {
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"\n\n", "\n"},
        {"[SIZE=\"3\"][B]", "[/B][/SIZE]"},
        {"[SIZE=\"3\"]", "[/SIZE]"},
        {"[CENTER]", "[/CENTER]"},
    };
};

// The values index both tag tables, so they must move with them. Entries 0 to 3 have no name here
// because buildHtmlSource writes the frame of the page as literal text.
enum Tag { Paragraph = 4, FirstHeading = 5, SecondHeading = 6, Centre = 7 };

// Appends to the caller's string and keeps references to it and to the markup, so both must
// outlive the builder.
class Builder {
public:
    Builder(const Markup& markup, String& text) : m(markup), t(text) {}

    // Closes whatever is open before starting the next section. On the first call that is the
    // second heading buildBody left open after the title; later it is the previous section's
    // paragraph. In HTML the first call gives "</h2><h2>$$Stats$$</h2><p>" and the next one begins
    // with "</p>".
    void section(const char* titleKey)
    {
        t += m.close(firstSection ? SecondHeading : Paragraph);
        firstSection = false;
        t += m.open(SecondHeading) + titleKey + m.close(SecondHeading) + m.open(Paragraph);
    }
    // The newline stays as it is in forum text and becomes "<br>" at the end of buildHtml.
    void line(const String& text) { t += text + "\n"; }
    // Since line() has already ended its line, this one newline shows up as an empty line.
    void end() { t += "\n"; }
    void statLine(const CharacterSheet& s, CharacterStat stat)
    {
        line(formatString("%s: %d", characterStatToName(stat, true).c_str(), s.stats.getStat(int(stat))));
    }
    void funLine(const CharacterSheet& s, CharacterFunStat stat)
    {
        line(formatString("%s: %d", characterFunStatToName(stat, true).c_str(), s.funStats.getStat(int(stat))));
    }

    const Markup& m;
    String& t;
    bool firstSection = true;
};

// Writes the body that both markups share. Builder::section relies on the order here: the title's
// heading is left open for the first section to close, and the last section's paragraph is closed
// after the final line.
void buildBody(const CharacterSheet& s, const Markup& markup, String& text)
{
    Builder b(markup, text);
    using CS = CharacterStat;
    using FS = CharacterFunStat;
    text += markup.open(FirstHeading) + markup.open(Centre) + s.name + markup.close(Centre) +
            markup.close(FirstHeading);
    // The second heading is not closed here; the first b.section call does that, and closing it in
    // both places would unbalance the tags.
    text += markup.open(SecondHeading) + markup.open(Centre) + s.title + markup.close(Centre);

    b.section("$$Stats$$");
    b.line(formatString("$$Health$$: %d / %d", s.health, s.maxHealth));
    b.line(formatString("%s: %d / %d", s.powerName.c_str(), s.stats.getStat(int(CS::Power)),
                        s.stats.getStat(int(CS::MaxPower))));
    b.end();
    for (CS stat : {CS::Attack, CS::Defense, CS::Armor})
        b.statLine(s, stat);
    b.end();
    b.line(
        formatString("$$Damage$$: %d - %d", s.stats.getStat(int(CS::MinDamage)), s.stats.getStat(int(CS::MaxDamage))));
    b.line(formatString("$$Dps$$: %.1f", double(s.dps)));
    b.end();
    b.line(formatString("$$ReputationLevel$$: %d", s.stats.getStat(int(CS::ReputationLevel))));
    b.end();
    b.line("$$Money$$: " + formatMoney(s.stats.getStat(int(CS::Money)), false));

    b.section("$$Attributes$$");
    for (CS stat : {CS::Strength, CS::Dexterity, CS::Vitality, CS::Intelligence, CS::Spirit})
        b.statLine(s, stat);
    b.end();
    b.line(formatString("$$AttributePointsLeft$$: %d", s.stats.getStat(int(CS::AttributePointsLeft))));

    b.section("$$Resistances$$");
    for (CS stat :
         {CS::ResistanceFire, CS::ResistanceCold, CS::ResistancePoison, CS::ResistanceLightning, CS::ResistanceMagic})
        b.statLine(s, stat);

    b.section("$$Skills$$");
    for (const CharacterSheet::Skill& skill : s.skills)
        b.line(formatString("%s lvl %d", skill.name.c_str(), skill.level));
    b.end();
    b.line(formatString("$$SkillPointsLeft$$: %d", s.stats.getStat(int(CS::SkillPointsLeft))));

    b.section("$$Equipment$$");
    // Each entry is a full item description, so an empty line is added to set one item off from
    // the next.
    for (const String& item : s.equipment) {
        b.line(item);
        b.end();
    }

    b.section("$$FunStats$$");
    for (FS stat : {FS::Kills, FS::Deaths, FS::KillsPerDeath})
        b.funLine(s, stat);
    b.end();
    b.line(characterFunStatToName(FS::GoldFound, true) + ": " +
           formatMoney(s.funStats.getStat(int(FS::GoldFound)), false));
    // Playing time is kept in two stats, days and milliseconds, and formatDuration needs both to
    // give the total.
    b.line(characterFunStatToName(FS::TimePlayedMilliSeconds, true) + ": " +
           formatDuration(s.funStats.getStat(int(FS::TimePlayedDays)),
                          s.funStats.getStat(int(FS::TimePlayedMilliSeconds)), false));
    for (FS stat : {FS::MaxDamageDealt, FS::MaxDamageTaken, FS::MaxDamageDealtAtOnce, FS::MaxHealthHealed})
        b.funLine(s, stat);
    b.end();
    b.line(formatString("%s: lvl %d", characterFunStatToName(FS::BestTrapDisarmed, true).c_str(),
                        s.funStats.getStat(int(FS::BestTrapDisarmed))));
    b.end();
    // The order must match the list in fromLocalPlayer, which fills monsterTexts by the same
    // positions. buildJournalText holds a third copy.
    const FS monsters[] = {FS::StrongestMonsterDefeated, FS::ToughestBattleWon, FS::StrongestMonsterKilledBy,
                           FS::WeakestMonsterKilledBy};
    for (int i = 0; i < 4; ++i)
        b.line(characterFunStatToName(monsters[i], true) + ": " + s.monsterTexts[i]);
    b.end();
    b.funLine(s, FS::QuestsSolved);
    b.end();
    b.line("$$EquipmentWorth$$: " + formatMoney(s.equipmentWorth, false));
    b.line("$$InventoryWorth$$: " + formatMoney(s.inventoryWorth, false));
    b.end();
    b.statLine(s, CS::SecretsFound);
    b.end();
    for (FS stat : {FS::GamesWon, FS::GamesAbandoned, FS::GamesLost})
        b.funLine(s, stat);

    // Closes the paragraph of the last section, which has no following section call to do it.
    text += markup.close(Paragraph);
    text += markup.link(productAddress, productLinkText);
}

// Keys translated through the localisation, then back to 8-bit text.
void translate(String& text)
{
    // Without a localisation system the text is left as it is, keys included.
    LocSystem* loc = LocSystem::instance();
    if (!loc)
        return;
    UCString wide;
    loc->translate(text, wide);
    text.setFromUCString(wide);
}

// The first colour code at or after from: "^c" and three digits.
bool findColorCode(const String& text, size_t& at, int& number)
{
    // The qualified call picks the std::string version of find, which reports a miss as npos.
    // Every call searches from the start of the text, and a "^c" without three digits after it is
    // passed over.
    for (size_t i = text.std::string::find("^c"); i != std::string::npos; i = text.std::string::find("^c", i + 1)) {
        // A code takes five characters. If fewer remain here, a later match would have even less
        // room, so the search can stop.
        if (i + 5 > text.size())
            return false;
        const char* d = text.c_str() + i + 2;
        // The casts matter because isdigit is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        if (isdigit((unsigned char)d[0]) && isdigit((unsigned char)d[1]) && isdigit((unsigned char)d[2])) {
            at = i;
            // "^c145" gives 1 * 100 + 4 * 10 + 5 = 145, so the result is between 0 and 999.
            number = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
            return true;
        }
    }
    return false;
}

// Each pass finds the first code and replaces all its occurrences, so the loop runs once per
// distinct code: "^c001a^c145b^c001c" takes two passes. A replacement must not contain a colour
// code itself, or the loop might not end.
template <typename Replacement>
void convertColorCodes(String& text, Replacement replacement)
{
    size_t at = 0;
    int number = 0;
    while (findColorCode(text, at, number))
        text.replaceAll(text.substr(at, 5), replacement(number));
}

// Codes can go up to 999, so a number beyond the colour table falls back to entry 0. Without a
// colour system the result is a default Color.
Color namedColor(int number)
{
    const ColorSystem* colors = ColorSystem::instance();
    return colors ? colors->getColor(number < ColorSystem::colorCount ? number : 0) : Color();
}

// Forum tags take a colour name rather than a hex value, so only the numbers listed here keep a
// colour of their own and the others turn gray. The popColor code does not get this far, as
// convertColorCodesToForum handles it first.
const char* forumColorName(int number)
{
    switch (number) {
    case 1:
        return "Red";
    case 2:
        return "Green";
    case 5:
        return "YellowGreen";
    case 6:
        return "Orange";
    case 8:
        return "Cyan";
    case 26:
        return "Sienna";
    case 32:
        return "DeepSkyBlue";
    case 35:
        return "DimGray";
    case 61:
        return "SandyBrown";
    case 95:
        return "Purple";
    case 121:
        return "Blue";
    case 128:
        return "Silver";
    case 147:
        return "Purple";
    default:
        return "Gray";
    }
}

bool writeTextFile(const String& fileName, const String& text, const char* failure)
{
    FileSystem* files = FileSystem::instance();
    // A missing file system and a file that cannot be opened end the same way: the message is
    // logged and the caller gets false.
    GenericFile* file = files ? files->openForWriteText(fileName, DirWritableUser) : nullptr;
    if (!file) {
        logError("%s", failure);
        return false;
    }
    const bool written = files->writeString(file, text);
    // The file is closed even when the write failed, so that the handle is released. The result of
    // closing counts too, since buffered data may reach the disk only then.
    const bool closed = files->closeFile(file);
    if (!written || !closed) {
        logError("%s", failure);
        return false;
    }
    return true;
}

// The placeholder pages of the covenant and of the statistics of all characters.
String placeholderPage(const String& name)
{
    return "<html>\n<head>\n<title>" + name + "</title>\n</head>\n<body>\n<h1>\n<center>" + name +
           "</center>\n</h1>\n<h2>\nBlah\n</h2>\n";
}

// Character files are named after the local player, while the covenant and statistics pages use
// fixed names.
String exportFileName(const String& extension)
{
    return FileSystem::makeFileName("", ClientFrontEnd::getLocalPlayerName(), extension, true);
}

}  // namespace

// ---------------------------------------------------------------- the sheet

bool CharacterSheet::fromLocalPlayer(CharacterSheet& s)
{
    // Each step allows for the one before it being null, so a missing front end, player, replica
    // or class ends in one test. That test comes before the first write to s, so on false the
    // sheet is unchanged.
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    PlayerClient* player = front ? front->getPlayer() : nullptr;
    const EntityClient* replica = player ? player->getServerEntity() : nullptr;
    const GameRules* rules = GameRules::instance();
    // With no player the index is -1, which fails the range check below and leaves the class null.
    const int classIndex = player ? player->stats.getStat(int(CharacterStat::Class)) : -1;
    const CharacterClass* characterClass = rules && classIndex >= 0 && classIndex < rules->getNumClasses()
                                               ? rules->getClass(classIndex)
                                               : nullptr;
    if (!replica || !characterClass)
        return false;
    s.name = ClientFrontEnd::getLocalPlayerName();
    s.title = player->getPlayerTitle();
    // Health and dps are read from the replica, while the stat sets are copied from the player.
    s.health = replica->health;
    s.maxHealth = replica->maxHealth;
    s.powerName = characterClass->PowerName;
    // The count is set first so that the sheet's set has the same size as the one copied into it.
    s.stats.setCount(player->stats.getCount());
    s.stats.copyValues(player->stats);
    s.funStats.setCount(player->funStats.getCount());
    s.funStats.copyValues(player->funStats);
    s.dps = replica->getDps();
    // Cleared because the lists below are appended to, and a sheet that is filled again would
    // otherwise keep its old entries.
    s.skills.clear();
    for (int tree = 0; tree < PlayerClient::skillTrees; ++tree)
        for (int slot = 0; slot < PlayerClient::skillSlots; ++slot) {
            const SkillDefinition* skill = player->getSkill(tree, slot);
            const int level = player->getSkillLevel(tree, slot);
            // Leaves out empty slots, skills without a level and basic skills.
            if (skill && level > 0 && !skill->BasicSkill)
                s.skills.push_back({skill->BaseName, level});
        }
    s.equipment.clear();
    for (int slot = 0; slot < equipmentSlots; ++slot)
        if (const ItemBase* item = player->inventory
                                       ? player->inventory->getItem(int(InventoryGroupIndex::Equipment), slot)
                                       : nullptr) {
            // The whole tooltip as the player sees it, without comparisons or hints.
            String description;
            appendItemDescription(*item, *player, nullptr, ItemDescriptionFlags(), description);
            s.equipment.push_back(description);
        }
    using FS = CharacterFunStat;
    const FS monsters[] = {FS::StrongestMonsterDefeated, FS::ToughestBattleWon, FS::StrongestMonsterKilledBy,
                           FS::WeakestMonsterKilledBy};
    // Each monster takes two neighbouring stats, the listed one and the one right after it in the
    // enum, so those pairs must stay together. The last argument is true only for
    // ToughestBattleWon, at index 1.
    for (int i = 0; i < 4; ++i)
        s.monsterTexts[i] = GameClient::getSavedMonsterText(s.funStats.getStat(int(monsters[i])),
                                                            s.funStats.getStat(int(monsters[i]) + 1), i == 1);
    s.equipmentWorth = player->getEquipmentWorth();
    s.inventoryWorth = player->getInventoryWorth();
    return true;
}

namespace character_export {

// ---------------------------------------------------------------- building

String buildHtmlSource(const CharacterSheet& sheet, bool dark)
{
    // The result still holds keys, colour codes and newlines; buildHtml turns it into the finished
    // page. The dark text colour #CCCCCC is repeated in convertColorCodesToHtml, so the two must
    // change together.
    const Markup markup{true};
    String text = "<html><head><title>" + sheet.name + "</title></head>";
    if (dark)
        text += "<body bgcolor=\"#000000\" text=\"#CCCCCC\">";
    buildBody(sheet, markup, text);
    text += "</body></html>";
    return text;
}

String buildForumSource(const CharacterSheet& sheet)
{
    String text;
    buildBody(sheet, Markup{false}, text);
    return text;
}

String buildHtml(const CharacterSheet& sheet, bool dark)
{
    // Translation comes first so that colour codes and newlines brought in by translated text are
    // handled as well. Colour codes become tags before stripTextCodes runs, and newlines are
    // replaced last, once no later step can add more.
    String text = buildHtmlSource(sheet, dark);
    translate(text);
    convertColorCodesToHtml(text, dark);
    stripTextCodes(text);
    text.replaceAll("\n", "<br>");
    return text;
}

// Follows the sections of buildBody without Markup or Builder, so a stat added to one has to be
// added to the other by hand. Keys and colour codes stay in the returned text.
String buildJournalText(const CharacterSheet& s)
{
    using CS = CharacterStat;
    using FS = CharacterFunStat;
    // Both helpers end their line themselves, so an extra "\n" after a group of them makes an
    // empty line.
    auto stat = [&](CS which) {
        return formatString("%s: %d\n", characterStatToName(which, true).c_str(), s.stats.getStat(int(which)));
    };
    auto fun = [&](FS which) {
        return formatString("%s: %d\n", characterFunStatToName(which, true).c_str(), s.funStats.getStat(int(which)));
    };
    String t = "$$CharacterExport$$\n\n" + s.name + "\n\n" + s.title + "\n\n$$Stats$$\n\n";
    t += formatString("$$Health$$: %d / %d\n", s.health, s.maxHealth);
    t += formatString("%s: %d / %d\n", s.powerName.c_str(), s.stats.getStat(int(CS::Power)),
                      s.stats.getStat(int(CS::MaxPower)));
    t += stat(CS::Attack) + stat(CS::Defense) + stat(CS::Armor) + "\n";
    t += formatString("$$Damage$$: %d - %d\n", s.stats.getStat(int(CS::MinDamage)),
                      s.stats.getStat(int(CS::MaxDamage)));
    t += formatString("$$Dps$$: %.1f\n", double(s.dps));
    t += formatString("$$ReputationLevel$$: %d\n", s.stats.getStat(int(CS::ReputationLevel)));
    t += "$$Money$$: " + formatMoney(s.stats.getStat(int(CS::Money)), false) + "\n";
    t += "$$Attributes$$\n";
    for (CS which : {CS::Strength, CS::Dexterity, CS::Vitality, CS::Intelligence, CS::Spirit})
        t += stat(which);
    t += formatString("\n$$AttributePointsLeft$$: %d\n", s.stats.getStat(int(CS::AttributePointsLeft)));
    t += "$$Resistances$$\n";
    for (CS which :
         {CS::ResistanceFire, CS::ResistanceCold, CS::ResistancePoison, CS::ResistanceLightning, CS::ResistanceMagic})
        t += stat(which);
    t += "\n$$Skills$$\n";
    for (const CharacterSheet::Skill& skill : s.skills)
        t += formatString("%s lvl %d\n", skill.name.c_str(), skill.level);
    t += formatString("\n$$SkillPointsLeft$$: %d\n", s.stats.getStat(int(CS::SkillPointsLeft)));
    t += "$$Equipment$$\n";
    for (const String& item : s.equipment)
        t += item + "\n";
    t += "$$FunStats$$\n" + fun(FS::Kills) + fun(FS::Deaths) + fun(FS::KillsPerDeath) + "\n";
    t += characterFunStatToName(FS::GoldFound, true) + ": " +
         formatMoney(s.funStats.getStat(int(FS::GoldFound)), false);
    t += characterFunStatToName(FS::TimePlayedMilliSeconds, true) + ": " +
         formatDuration(s.funStats.getStat(int(FS::TimePlayedDays)),
                        s.funStats.getStat(int(FS::TimePlayedMilliSeconds)), false);
    t += fun(FS::MaxDamageDealt) + fun(FS::MaxDamageTaken) + fun(FS::MaxDamageDealtAtOnce) + fun(FS::MaxHealthHealed);
    t += formatString("\n%s: lvl %d\n", characterFunStatToName(FS::BestTrapDisarmed, true).c_str(),
                      s.funStats.getStat(int(FS::BestTrapDisarmed)));
    // Same order as in fromLocalPlayer, because monsterTexts is read by position.
    const FS monsters[] = {FS::StrongestMonsterDefeated, FS::ToughestBattleWon, FS::StrongestMonsterKilledBy,
                           FS::WeakestMonsterKilledBy};
    for (int i = 0; i < 4; ++i)
        t += characterFunStatToName(monsters[i], true) + ": " + s.monsterTexts[i] + "\n";
    t += "\n";
    t += fun(FS::QuestsSolved) + "\n";
    t += "$$EquipmentWorth$$: " + formatMoney(s.equipmentWorth, false) + "\n";
    t += "$$InventoryWorth$$: " + formatMoney(s.inventoryWorth, false) + "\n";
    t += stat(CS::SecretsFound) + "\n";
    t += fun(FS::GamesWon) + fun(FS::GamesAbandoned) + fun(FS::GamesLost);
    return t;
}

String buildForumText(const CharacterSheet& sheet)
{
    // Same steps as buildHtml except the last: forum markup keeps its newlines.
    String text = buildForumSource(sheet);
    translate(text);
    convertColorCodesToForum(text);
    stripTextCodes(text);
    return text;
}

// A later FONT tag overrides the one before it, so the code that ends a colour is written as the
// page's plain text colour: light gray on the dark page, black on the light one.
void convertColorCodesToHtml(String& text, bool dark)
{
    convertColorCodes(text, [dark](int number) -> String {
        if (number == popColor)
            return dark ? "<FONT color=#CCCCCC>" : "<FONT color=#000000>";
        // Yellow on a white page is darkened to stay readable.
        if (number == int(ColorType::Yellow) && !dark)
            return "<FONT color=" + Color(0.75f, 0.75f, 0.0f).toHexString() + ">";
        return "<FONT color=" + namedColor(number).toHexString() + ">";
    });
}

void convertColorCodesToForum(String& text)
{
    // Here the end of a colour is a real closing tag: "^c001Fire^c145" becomes
    // [COLOR="Red"]Fire[/COLOR].
    convertColorCodes(text, [](int number) -> String {
        if (number == popColor)
            return "[/COLOR]";
        return "[COLOR=\"" + String(forumColorName(number)) + "\"]";
    });
}

// ---------------------------------------------------------------- the commands

bool exportHtmlByName(const String& what)
{
    // Accepts "Covenant", "GlobalStats" and "Character"; any other name returns false and writes
    // nothing.
    if (what == "Covenant") {
        // Only a game with covenants has a covenant of the player's to show.
        const ClientFrontEnd* front = ClientFrontEnd::instance();
        const PlayerCovenantClient* covenant = front ? front->getPlayerCovenant() : nullptr;
        if (!covenant)
            return false;
        return writeTextFile("covenant.htm", placeholderPage(covenant->name), "Could not export character!\n");
    }
    // Needs no player, unlike the other two exports.
    if (what == "GlobalStats")
        return writeTextFile("globalStats.htm", placeholderPage("blah"), "Could not export globalStats!\n");
    if (what != "Character")
        return false;
    CharacterSheet sheet;
    if (!CharacterSheet::fromLocalPlayer(sheet))
        return false;
    // The file gets the dark page; emailCharHtml uses the light one.
    return writeTextFile(exportFileName("htm"), buildHtml(sheet, true), "Could not export character!\n");
}

bool exportCharacterForumText()
{
    CharacterSheet sheet;
    if (!CharacterSheet::fromLocalPlayer(sheet))
        return false;
    // Returns false both when there is no complete local player and when the file cannot be
    // written; only the second case logs this message.
    return writeTextFile(exportFileName("txt"), buildForumText(sheet), "Could not export character!\n");
}

void emailCharHtml()
{
    CharacterSheet sheet;
    // Without a local player the page is empty, and the mail is still opened.
    const String page = CharacterSheet::fromLocalPlayer(sheet) ? buildHtml(sheet, false) : String();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (graphics)
        graphics->addTextEvent("$$OpeningEmail$$", 320.0f, 240.0f, 1.0f, 0, 1, false);
    // The page has to be on the clipboard before the mail opens, because the text of the mail asks
    // the player to paste it. Without a graphics system a null window handle is passed.
    if (PlatformSystem* platform = PlatformSystem::instance())
        platform->copyToClipboard(graphics ? graphics->getWindowHandle() : nullptr, page, true);
    // The mail program is the desktop's, reached through its mailto opener.
    composeMail(String(), "My Quellmoor character", "Highlight this sentence and hit Ctrl-V to add character");
    if (graphics)
        graphics->addTextEvent("$$OpeningEmail$$", 320.0f, 240.0f, 1.0f, 0, 1, false);
}

}  // namespace character_export
