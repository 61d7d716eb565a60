// The character screens: the preview of a new character, its class and name
// checks, random names, classes, hybrid trees and challenge options, the
// saved-character list and what the selection screen reads of a saved
// character, and the new-world screen's lists and request. Everything here
// keeps its state in user variables, which the menus show and set.

#include <algorithm>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/UserProfile.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/NameGenerator.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"

namespace {

// Null when there is no user variable system, so var and setVar test the result on each call.
UserVarSystemBase* vars()
{
    return UserVarSystemBase::instance();
}

// Without a variable system the answer is an empty string, so callers need only handle the empty
// case.
String var(const String& name)
{
    return vars() ? vars()->getString(name) : String();
}

// Without a variable system the value is dropped silently.
void setVar(const String& name, const String& value)
{
    if (vars())
        vars()->setString(name, value);
}

// An empty name, or no database, gives null without a lookup. Callers can therefore pass the value
// of a variable straight in and need only test the result.
DatabaseEntry* entryNamed(const String& name)
{
    Database* database = Database::instance();
    return database && !name.empty() ? database->getEntry(name, "") : nullptr;
}

// Null is accepted and is of no type, so the result of entryNamed can go in untested.
bool isOfType(const DatabaseEntry* entry, DatabaseEntryType type)
{
    return entry && entry->getType() == type;
}

// Every class entry in database order, base-only ones left out.
Array<DatabaseEntry*> classEntries()
{
    Array<DatabaseEntry*> entries;
    const Database* database = Database::instance();
    if (!database)
        return entries;
    for (DatabaseEntry* entry = database->getFirstEntryOfType(DatabaseEntryType::Class); entry;
         entry = database->getNextEntryOfType(entry))
        if (!entry->isBaseOnly())
            entries.push_back(entry);
    return entries;
}

// An entry marked "Unlocks" is offered only once the current profile has unlocked its name.
bool isUnlocked(const DatabaseEntry& entry)
{
    // An entry without the mark is open to everyone, whatever the profile holds.
    if (!entry.getBool("Unlocks"))
        return true;
    const GameClient* game = GameClient::instance();
    const UserProfile* profile = game ? game->getUserProfile() : nullptr;
    // With no game or no current profile, a marked entry counts as locked.
    return profile && profile->isUnlocked(entry.getName());
}

// The user variables that randomPlayerOptions sets to "1" or "0", each by a draw of its own.
const char* const randomOptionVariables[] = {
    "PlayerCursed", "PlayerEgo",          "PlayerUnlucky", "PlayerHonorableDeath", "PlayerPoverty",  "PlayerFragile",
    "PlayerClumsy", "PlayerSemiHardcore", "PlayerLost",    "PlayerPrimaDonna",     "PlayerOnlyHope", "PlayerHunger",
};

// The order matters: a name's position here is added to firstBeatFlag to find its flag, so the two
// must be changed together.
const char* const beatDifficulties[] = {"Normal", "Champion", "Elite", "Legendary"};

// The first flag of the four that mark a beaten game, by difficulty.
constexpr int firstBeatFlag = 5;

}  // namespace

// ---------------------------------------------------------------- names

bool GameClient::isAcceptableCharacterName(const String& name)
{
    return character_name::isAcceptable(name);
}

// The checks run in order and the first that fails puts its message in LastError. A name that
// passes leaves LastError as it was, so only the returned value tells success.
bool GameClient::verifyCharName()
{
    const GameRules* rules = GameRules::instance();
    // The covenant name is asked for only when the rules use covenants, and before the character's
    // own name is looked at.
    if (rules && rules->UsingCovenants && var("CovenantName").empty()) {
        setVar("LastError", "$$ErrorCovenantNameEmpty$$");
        return false;
    }
    String name = var("PlayerName");
    if (name.empty()) {
        setVar("LastError", "$$ErrorCharacterNameEmpty$$");
        return false;
    }
    // Only this copy loses its path and extension, to build the file name. The acceptability check
    // further down reads the variable again, so it judges the name as it was entered.
    name = FileSystem::stripPath(name);
    FileSystem::removeExtension(name);
    const String fileName = PlayerClient::getCharacterFileName(name);
    // "chars/.chr" is 10 characters long, so a file name of 10 or fewer has no room for a
    // character name, as when stripping left nothing.
    if (fileName.size() <= String("chars/.chr").size()) {
        setVar("LastError", "$$ErrorCharacterNameEmpty$$");
        return false;
    }
    // The server takes no other name, and a name that cleaning changes would share a file.
    if (!isAcceptableCharacterName(var("PlayerName"))) {
        setVar("LastError", "$$ErrorCharacterNameInvalid$$");
        return false;
    }
    // Files are found ignoring case, so "anna" is Anna's character.
    FileSystem* files = FileSystem::instance();
    if (files && files->fileExists(fileName, DirWritableUser)) {
        setVar("LastError", "$$ErrorCharacterNameUsed$$");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- classes

bool GameClient::skillTreesUseItemRequirement(const Array<DatabaseEntry*>& trees, const String& requirement)
{
    // Goes from each tree to its "Skill" names, from each name to the skill's entry, and from
    // there to its "ItemRequirement" values. The first value equal to the requirement, ignoring
    // case, ends the search.
    for (const DatabaseEntry* tree : trees) {
        // The preview adds the result of entryNamed unchecked, so a tree name without an entry
        // arrives here as null.
        if (!tree)
            continue;
        Array<String> skills;
        tree->getValues("Skill", skills);
        for (const String& skillName : skills) {
            const DatabaseEntry* skill = entryNamed(skillName);
            if (!skill)
                continue;
            Array<String> needs;
            skill->getValues("ItemRequirement", needs);
            for (const String& need : needs)
                if (need.compareNoCase(requirement) == 0)
                    return true;
        }
    }
    return false;
}

// Dresses the preview by what the class's skills call for: it gathers the skill trees, then asks
// for each weapon, shield and armour type whether a skill in them requires it. An unknown base
// class returns before any variable is written, so the earlier preview stays.
void GameClient::updateNewCharacterPreview(const String& baseClass, const String& gender)
{
    // Any gender other than "Male", in whatever case, gets the female models.
    const bool isMale = gender.compareNoCase("Male") == 0;
    DatabaseEntry* entry = entryNamed(baseClass);
    if (!entry)
        return;
    Array<DatabaseEntry*> trees;
    // Zero means the class brings its own "SkillTree" list. A positive number is how many trees
    // the player picks: with 2, they are read from HybridTree1 and HybridTree2.
    const int chosen = entry->getInt("PlayerChosenSkillTrees", 0);
    if (chosen <= 0) {
        Array<String> names;
        entry->getValues("SkillTree", names);
        for (const String& name : names)
            trees.push_back(entryNamed(name));
    } else {
        for (int i = 1; i <= chosen; ++i)
            trees.push_back(entryNamed(var(formatString("HybridTree%d", i))));
    }
    setVar("PlayerClassBase", baseClass);
    setVar("PlayerGender", gender);
    // The class entry's name is the base name with the gender joined on, as "Warrior" and "Male"
    // give "WarriorMale". verifyClass and randomPlayerName look the class up by this variable.
    setVar("PlayerClass", baseClass + gender);
    setVar("NewCharacterModel", isMale ? "Models/playerMaleHuman.mdl" : "Models/playerFemaleHuman.mdl");
    // Shield and bow are emptied first because the code below sets them only when needed;
    // otherwise those of the class shown before would remain.
    setVar("NewCharacterShieldModel", "");
    setVar("NewCharacterBowModel", "");
    // The figure the preview draws: the class's own model (the starter content has
    // no separate human figures).
    const DatabaseEntry* playing = entryNamed(baseClass + gender);
    // The entry for class and gender together comes first; the base class stands in when there is
    // none.
    const String figure = (playing ? playing : entry)->getString("ModelName");
    if (!figure.empty())
        setVar("ui_createModel", figure);

    auto needs = [&trees](const char* type) { return skillTreesUseItemRequirement(trees, type); };
    struct Weapon {
        const char* type;
        const char* model;
    };
    // The order is the priority, as the loop below stops at the first match: a class whose skills
    // require both axes and swords is shown with the axe.
    static const Weapon weapons[] = {
        {"WeaponAxe", "Models/weapons/axe1_cleaver.mdl"}, {"WeaponSword", "Models/weapons/swords1_long.mdl"},
        {"WeaponMace", "Models/weapons/maces1_mace.mdl"}, {"WeaponDagger", "Models/weapons/dagger_dirk.mdl"},
        {"WeaponStaff", "Models/weapons/staffs_war.mdl"},
    };
    bool twoHanded = false;
    // The bow is tried before the table and beats every weapon in it. It has a model variable of
    // its own, so the ordinary weapon is emptied.
    if (needs("WeaponBow")) {
        setVar("NewCharacterWeaponModel", "");
        setVar("NewCharacterBowModel", "Models/weapons/bows_flatbow.mdl");
        twoHanded = true;
    } else {
        setVar("NewCharacterWeaponModel", "");
        for (const Weapon& weapon : weapons) {
            if (needs(weapon.type)) {
                setVar("NewCharacterWeaponModel", weapon.model);
                // Of the weapons in the table only the staff fills both hands, which keeps the
                // shield away below.
                twoHanded = String(weapon.type) == "WeaponStaff";
                break;
            }
        }
    }
    // A bow or staff leaves no hand free, so the shield is left out even when skills require one.
    if (!twoHanded && needs("Shield"))
        setVar("NewCharacterShieldModel", "Models/Armor/kiteshield.mdl");

    // Emptied up front because the cloth case at the end sets neither shoulders nor helmet.
    setVar("NewCharacterShouldersModel", "");
    setVar("NewCharacterHelmetModel", "");
    const char* const folder = isMale ? "Models/Players/maleHuman/" : "Models/Players/femaleHuman/";
    struct Armour {
        const char* type;
        const char* skin;
        const char* shoulders;
        const char* helmet;
    };
    // Tried from plate down to leather, and the first match wins: a class with skills for both
    // mail and leather is shown in mail.
    static const Armour armours[] = {
        {"ArmorPlate", "newCharacterPlate.skn", "Models/Armor/shouldersPlateFull.mdl",
         "Models/Armor/helmetPlateFull.mdl"},
        {"ArmorMail", "newCharacterMail.skn", "Models/Armor/shouldersMailChain.mdl",
         "Models/Armor/helmetMailChain.mdl"},
        {"ArmorLeather", "newCharacterLeather.skn", "Models/Armor/shouldersLeatherHard.mdl",
         "Models/Armor/helmetLeatherHard.mdl"},
    };
    for (const Armour& armour : armours) {
        if (needs(armour.type)) {
            setVar("NewCharacterSkin", String(folder) + armour.skin);
            setVar("NewCharacterShouldersModel", armour.shoulders);
            setVar("NewCharacterHelmetModel", armour.helmet);
            // Leaves here so that the cloth skin below does not replace the armour just chosen.
            return;
        }
    }
    // Reached only when no skill requires plate, mail or leather.
    setVar("NewCharacterSkin", String(folder) + "newCharacterCloth.skn");
}

// The two flags select independently: both set takes every class that passes the other tests, and
// neither gives an empty list.
void GameClient::getClassList(Array<Info>& list, bool official, bool unofficial, bool includeSpecial, bool checkUnlocks)
{
    list.clear();
    for (const DatabaseEntry* entry : classEntries()) {
        const bool isOfficial = entry->getBool("OfficialClass");
        if (!((official && isOfficial) || (unofficial && !isOfficial)))
            continue;
        if (!includeSpecial && entry->getBool("SpecialClass"))
            continue;
        if (!entry->getBool("PlayerClass"))
            continue;
        if (checkUnlocks && !isUnlocked(*entry))
            continue;
        Info info;
        // The menu shows the "Name" field, while the value is the entry's database name, by which
        // the class can be looked up again.
        info.text = entry->getString("Name");
        info.value = entry->getName();
        list.push_back(info);
    }
}

// Gives null when no class passes the filters. With officialOnly off, classes without the official
// mark take part too.
DatabaseEntry* GameClient::pickRandomOfficialClass(bool checkUnlocks, bool officialOnly)
{
    Array<DatabaseEntry*> candidates;
    for (DatabaseEntry* entry : classEntries()) {
        if (officialOnly && !entry->getBool("OfficialClass"))
            continue;
        if (checkUnlocks && !isUnlocked(*entry))
            continue;
        if (entry->getBool("PlayerClass"))
            candidates.push_back(entry);
    }
    if (candidates.empty())
        return nullptr;
    // The draw is used as an index, so it must lie from 0 to count - 1. An empty list has already
    // been turned away.
    return candidates[size_t(Random::getInt(int32_t(candidates.count()), 0))];
}

// Collects the different three-tree lists of the official player classes, draws two of them and
// takes one tree from each. With fewer than two lists HybridTree1 and HybridTree2 keep their
// values.
void GameClient::pickRandomHybrid()
{
    Array<Array<String>> candidates;
    for (const DatabaseEntry* entry : classEntries()) {
        // Only entries marked "Male" are looked at, so the female entry of the same class adds no
        // candidate.
        if (!entry->getBool("PlayerClass") || !entry->getBool("OfficialClass") || !entry->getBool("Male"))
            continue;
        Array<String> trees;
        entry->getValues("SkillTree", trees);
        // Exactly three trees, no two alike, are required. The comparisons and the draws below
        // index 0 to 2 without checking the size again.
        if (trees.count() != 3 || trees[0].compareNoCase(trees[1]) == 0 || trees[0].compareNoCase(trees[2]) == 0 ||
            trees[1].compareNoCase(trees[2]) == 0)
            continue;
        // Compares position by position, ignoring case, so classes sharing one list do not raise
        // its chance of being drawn.
        auto sameList = [&trees](const Array<String>& other) {
            for (size_t i = 0; i < 3; ++i)
                if (trees[i].compareNoCase(other[i]) != 0)
                    return false;
            return true;
        };
        if (std::none_of(candidates.begin(), candidates.end(), sameList))
            candidates.push_back(trees);
    }
    if (candidates.count() < 2)
        return;
    Array<int> drawn;
    // Draws two different positions, so the two trees come from two separate candidates.
    Random::pickDistinct(int(candidates.count()), 2, drawn, 0);
    if (drawn.count() < 2)
        return;
    setVar("HybridTree1", candidates[size_t(drawn[0])][size_t(Random::getInt(3, 0))]);
    setVar("HybridTree2", candidates[size_t(drawn[1])][size_t(Random::getInt(3, 0))]);
}

// PlayerClass must be known both to the rules and to the database, since the number of trees to
// choose is read from the database entry.
bool GameClient::verifyClass()
{
    const GameRules* rules = GameRules::instance();
    const CharacterClass* found = rules ? rules->findClass(var("PlayerClass")) : nullptr;
    const DatabaseEntry* entry = found ? entryNamed(var("PlayerClass")) : nullptr;
    if (!found || !entry) {
        setVar("LastError", "$$ErrorInvalidClass$$");
        return false;
    }
    const int chosen = entry->getInt("PlayerChosenSkillTrees", 0);
    // A class with fixed trees has 0 here and skips the loop. With 2, HybridTree1 and HybridTree2
    // must each name a skill tree entry; an empty or unknown name fails.
    for (int i = 1; i <= chosen; ++i) {
        if (!isOfType(entryNamed(var(formatString("HybridTree%d", i))), DatabaseEntryType::SkillTree)) {
            setVar("LastError", "$$ErrorInvalidHybrid$$");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- random names and options

void GameClient::randomPlayerName()
{
    // PlayerClass must already hold a known class, because the class decides which list the name
    // is drawn from. Otherwise PlayerName is left alone.
    const GameRules* rules = GameRules::instance();
    const String className = var("PlayerClass");
    if (!rules || !rules->findClass(className))
        return;
    const DatabaseEntry* entry = entryNamed(className);
    const bool male = entry && entry->getBool("Male");
    NameGenerator* names = NameGenerator::instance();
    if (!names)
        return;
    const String name = names->generateName(male ? "npcsMale" : "npcsFemale", Random::next(0));
    // An empty result does not wipe out a name that is already there.
    if (!name.empty())
        setVar("PlayerName", name);
}

void GameClient::randomPlayerOptions()
{
    const GameRules* rules = GameRules::instance();
    // Without rules the chance is 0, which turns every option off.
    const float chance = rules ? rules->RandomPlayerOptionChance : 0.0f;
    for (const char* name : randomOptionVariables) {
        // With a chance of 0.25, a draw of 0.2 turns the option on and one of 0.3 does not. Both
        // outcomes are written, so options left from an earlier call are cleared.
        const bool on = chance > 0.0f && chance > Random::getFloat(1.0f, 0);
        setVar(name, on ? "1" : "0");
    }
}

// ---------------------------------------------------------------- saved characters

void GameClient::setParsedCharacterLevel(const PlayerClient* character)
{
    if (character)
        setVar("ParsedCharacterLevel", formatString("%d", character->stats.getStat(int(CharacterStat::Level))));
}

void GameClient::updateParsedCharacterVars(const PlayerClient* character)
{
    if (!character)
        return;
    setParsedCharacterLevel(character);
    // Difficulties 0 to 3 read flags 5 to 8: difficulty 2 reads flag 7 and sets
    // ParsedCharacterBeatElite.
    for (int difficulty = 0; difficulty < 4; ++difficulty)
        setVar(String("ParsedCharacterBeat") + beatDifficulties[difficulty],
               character->getPlayerFlag(firstBeatFlag + difficulty) ? "1" : "0");
}

void GameClient::parseCharacter()
{
    // With UsingCovenants the file's covenant part goes to a scratch covenant.
    const String name = var("PlayerName");
    // A temporary character that lives only for this call: it is filled from the file, copied into
    // the variables and dropped, so the player in play is not touched.
    PlayerClient character;
    character.loadCharacter(name, false, true);
    updateParsedCharacterVars(&character);
    // The saved world bears the character's name with the extension "wld". The variable tells the
    // menus whether there is one to load.
    const String world = FileSystem::makeFileName("chars", name, "wld", true);
    FileSystem* files = FileSystem::instance();
    setVar("WorldAvailableToLoad", files && files->fileExists(world, DirWritableUser) ? "1" : "0");
}

void GameClient::updateParsedCharacter()
{
    // Takes the same values from the front end's current player instead of a file.
    // WorldAvailableToLoad is not renewed here, and without a player nothing changes.
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    if (const PlayerClient* player = front ? front->getPlayer() : nullptr)
        updateParsedCharacterVars(player);
}

void GameClient::deleteCharacter()
{
    FileSystem* files = FileSystem::instance();
    const String name = var("PlayerName");
    // An empty name must stop here, as the file names below are built from it.
    if (!files || name.empty())
        return;
    // Up to four files share the character's name. Each is looked for first, since a character
    // need not have them all.
    for (const char* extension : {"chr", "his", "map", "wld"}) {
        const String fileName = FileSystem::makeFileName("chars", name, extension, true);
        if (files->fileExists(fileName, DirWritableUser))
            files->removeFile(fileName, DirWritableUser);
    }
    // The game to resume is forgotten if it was this character's; case is ignored, as it is when
    // files are found.
    if (var("resumeGameChar").compareNoCase(name) == 0)
        setVar("resumeGameChar", "");
}

void GameClient::getAvailableCharacters(Array<Info>& list)
{
    // Cleared before the file system is tested, so a caller without one gets an empty list rather
    // than old entries.
    list.clear();
    FileSystem* files = FileSystem::instance();
    const GameRules* rules = GameRules::instance();
    if (!files)
        return;
    Array<String> names;
    files->listFiles("chars", "chr", names, DirWritableUser, false, false, false, false);
    // Taken by value because the name is cut down to its bare form, which loadCharacter is then
    // given.
    for (String name : names) {
        name = FileSystem::stripPath(name);
        FileSystem::removeExtension(name);
        PlayerClient character;
        // The covenant's part lies past the quick read's end: with covenants the file is read whole.
        character.loadCharacter(name, false, rules && rules->UsingCovenants);
        // A file this program cannot read is not offered: playing it would start over.
        if (character.characterFileRefused)
            continue;
        String classText;
        const int classIndex = character.stats.getStat(int(CharacterStat::Class));
        // Without rules, or for an index the rules have no class for, the class text stays empty
        // and the character is still listed.
        const CharacterClass* characterClass = rules ? rules->getClass(classIndex) : nullptr;
        if (characterClass)
            classText = characterClass->getDisplayName(&character.stats);
        Info info;
        // With covenants the covenant's name follows the character's, as "Anna(Oak)".
        info.text = name;
        if (rules && rules->UsingCovenants)
            info.text += "(" + character.fileCovenantName + ")";
        // The entry takes three lines: the name, then the level and class, then the challenge
        // modes, as "Anna(Oak)", "  level 12 Warrior" and the modes.
        info.text += formatString("\n  level %d %s", character.stats.getStat(int(CharacterStat::Level)),
                                  classText.c_str());
        // The character's challenge modes after the two blanks.
        info.text += "\n  ";
        character.appendGameModeText(false, false, info.text);
        // Only the two hardcore modes can show a character as dead. With a maximum health of 300
        // and a health of 0 the mark is added; with a maximum of 0 it is not.
        if ((character.isHardcoreMode() || character.isSemiHardcoreMode()) && character.maxHealth > 0 &&
            character.health <= 0)
            info.text += " (^c001$$Dead$$^c145)";
        // The value is the bare name, without the covenant, level or modes that the text carries.
        info.value = name;
        list.push_back(info);
    }
}

// ---------------------------------------------------------------- the new world

void GameClient::getAvailableWorldSizes(Array<Info>& list)
{
    list.clear();
    // The list runs from small to large but the values do not: normal is "0", small "1" and large
    // "2". Reordering the lines must not renumber them.
    list.push_back(Info{"$$WorldModifierSizeSmall$$", "", "", "1", true});
    list.push_back(Info{"$$WorldModifierSizeNormal$$", "", "", "0", true});
    list.push_back(Info{"$$WorldModifierSizeLarge$$", "", "", "2", true});
}

void GameClient::getAvailablePaceWorldModifiers(Array<Info>& list)
{
    list.clear();
    const char* const names[] = {"VerySlowPace", "SlowPace", "NormalPace", "FastPace", "VeryFastPace"};
    // The value is the position in the array, so "NormalPace" is 2 and moving a name changes the
    // number it stands for.
    for (int i = 0; i < 5; ++i)
        list.push_back(Info{formatString("$$WorldModifier%s$$", names[i]), "", "", formatString("%d", i), true});
}

void GameClient::getAvailableNpcPaceWorldModifiers(Array<Info>& list)
{
    list.clear();
    const char* const names[] = {"SlowNpcPace", "NormalNpcPace", "FastNpcPace"};
    // Numbered by position as well, but with three steps the normal pace is 1 here, not 2 as in
    // the list above.
    for (int i = 0; i < 3; ++i)
        list.push_back(Info{formatString("$$WorldModifier%s$$", names[i]), "", "", formatString("%d", i), true});
}

void GameClient::getNumCovenantOptions(Array<Info>& list)
{
    list.clear();
    // The random choice has the value "0" and is offered even when there are no rules.
    list.push_back(Info{"$$NumCovenantsRandom$$", "", "", "0", true});
    const GameRules* rules = GameRules::instance();
    if (!rules)
        return;
    // Both bounds are included: a minimum of 2 and a maximum of 4 add 2, 3 and 4. A maximum below
    // the minimum adds nothing.
    for (int n = rules->MinAiCovenants; n <= rules->MaxAiCovenants; ++n)
        list.push_back(Info{formatString("%d $$NumCovenantsCovenants$$", n), "", "", formatString("%d", n), true});
}

// Builds the command as "NewWorld" and five values parted by blanks. They are told apart by
// position alone, so their order must stay as it is.
String GameClient::newWorldLine()
{
    auto number = [](const char* name) { return vars() ? vars()->getInt(name) : 0; };
    // An empty name would drop out of the line and shift the numbers after
    // it: it is sent as the level the server takes for a name it does not know.
    String covenantDifficulty = var("CovenantDifficultyLevel");
    // The empty name is turned into a level and that level back into its name, so the default is
    // decided in one place and not repeated here.
    if (covenantDifficulty.empty())
        covenantDifficulty = covenantDifficultyLevelName(covenantDifficultyLevelFromName(covenantDifficulty));
    String worldDifficulty = var("WorldDifficultyLevel");
    if (worldDifficulty.empty())
        worldDifficulty = worldDifficultyLevelName(worldDifficultyLevelFromName(worldDifficulty));
    return formatString("NewWorld %d %s %s %d %d", number("CovenantStartingLevel"), covenantDifficulty.c_str(),
                        worldDifficulty.c_str(), number("NumCovenants"), number("MonsterStartingLevel"));
}

void GameClient::startNewWorld()
{
    // The busy state is set before the command is queued, so it is already on when the command
    // comes to run.
    if (UISystem* ui = UISystem::instance())
        ui->setBusy(true);
    if (ClientFrontEnd* front = ClientFrontEnd::instance())
        front->queueCommand(newWorldLine());
}

void GameClient::updateStory(const String& userVar, const String& storyUserVar)
{
    // The lookup takes two steps: userVar names a variable, and that variable's value names the
    // entry. If there is no such entry, the story variable keeps its old text file.
    if (const DatabaseEntry* entry = entryNamed(var(userVar)))
        setVar(storyUserVar, entry->getString("TextFile"));
}
