#pragma once
// The character exports: the local player described as a web page, as a text
// in forum bracket markup, or as a mail that carries the web page. Every text
// is assembled from translation keys and colour codes, translated whole and
// its colour codes turned into the target's markup.

#include "foundation/Containers.h"
#include "foundation/Stats.h"
#include "foundation/String.h"

class PlayerClient;

// What an export shows of one character, gathered before any markup.
struct CharacterSheet {
    struct Skill {
        String name;
        int level = 0;
    };
    String name;
    String title;
    int health = 0;
    int maxHealth = 0;
    String powerName;
    Stats stats;
    Stats funStats;
    float dps = 0.0f;
    Array<Skill> skills;
    // The description of each equipped item, in slot order.
    Array<String> equipment;
    // The saved-monster texts of the best kill, the toughest battle won and the strongest and weakest killers.
    String monsterTexts[4];
    int equipmentWorth = 0;
    int inventoryWorth = 0;

    // False without a local player, its replica or its class.
    static bool fromLocalPlayer(CharacterSheet& sheet);
};

namespace character_export {

// The page or text with keys and colour codes still in, before the finishing step.
String buildHtmlSource(const CharacterSheet& sheet, bool dark);
String buildForumSource(const CharacterSheet& sheet);
// Translated, colour codes converted, other codes removed (and, for the page, line ends as <br>).
String buildHtml(const CharacterSheet& sheet, bool dark);
String buildForumText(const CharacterSheet& sheet);

// The plain sheet a save adds to the journal.
String buildJournalText(const CharacterSheet& sheet);

void convertColorCodesToHtml(String& text, bool dark);
void convertColorCodesToForum(String& text);

// The commands. Each writes at the top of the user folder and reports
// success only after a whole write; without a player nothing is written.
// what: "Character", "Covenant" or "GlobalStats" (exact case).
bool exportHtmlByName(const String& what);
bool exportCharacterForumText();
// The light page on the clipboard, and a new mail that asks for it.
void emailCharHtml();

}  // namespace character_export
