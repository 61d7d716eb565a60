// The texts other screens show of entities and characters: an entity's name
// and title, a monster's rank words, a saved reference to a monster (a
// character's strongest kill or killer), and the list of the saved hardcore
// heroes by score. Each text is built of translation keys and colour codes
// and is translated where it is shown.

#include <algorithm>
#include <cstdio>

#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"

namespace {

// The colour code that ends a coloured part.
constexpr int colorReset = 145;
// The equipment group's slots.
constexpr int equipmentSlots = 18;

bool sortsBefore(const PlayerTextSort& a, const PlayerTextSort& b)
{
    return a.score < b.score;
}

}  // namespace

// ---------------------------------------------------------------- entities

void GameClient::getEntityTitle(const EntityClient* entity, String& text, bool withName, bool withTitle)
{
    const DatabaseEntry* entry = entity ? entity->getEntry() : nullptr;
    if (!entry)
        return;
    if (withName) {
        text += !entity->name.empty() ? entity->name : entry->getString("Name");
        const DatabaseEntry* classEntry = entity->characterClass ? entity->characterClass->getEntry() : nullptr;
        if (text.empty() && classEntry)
            text = classEntry->getString("PlayerName");
        if (entity->npcGhost)
            text += "$$NPCsGhost$$";
    }
    if (!withTitle)
        return;
    const NpcType type = entity->npcType;
    if (entity->npcGhost || type == NpcType::OneShot)
        return;
    if (entity->npcRenegade) {
        text += " $$TheRenegade$$";
    } else if (entity->npcPrisoner) {
        text += " $$ThePrisoner$$";
    } else if (entity->npcZarnsCursed) {
        text += " $$TheZarnsCursed$$";
    } else if (entity->npcThief) {
        text += " $$TheThief$$";
    } else if (type == NpcType::None || type == NpcType::Recruit) {
        const LocSystem* loc = LocSystem::instance();
        const String ending = loc ? loc->getRankEnding(entity->level) : String();
        const String className = entity->characterClass ? entity->characterClass->getDisplayName(nullptr) : String();
        LocSystem::appendKey(text, "RecruitTitle", "%d%s %s", entity->level, ending.c_str(), className.c_str());
    } else if (type != NpcType::Avatar) {
        // Written into the text (a title under the pointer is built every frame).
        char typeTitle[64] = "";
        if (entity->npcTitle.empty())
            std::snprintf(typeTitle, sizeof typeTitle, "$$NpcType%s$$", npcTypeNames().numToName(type).c_str());
        const char* title = entity->npcTitle.empty() ? typeTitle : entity->npcTitle.c_str();
        if (withName)
            LocSystem::appendKey(text, "NpcTitle", "%s", title);
        else
            text += title;
    }
}

void GameClient::getMonsterRankText(MonsterRarity rarity, const String& name, bool noRank, String& text, bool withName,
                                    bool withRank, int level)
{
    const int r = int(rarity);
    const GameRules* rules = GameRules::instance();
    if (r != 0 && rules)
        text += rules->getMonsterRarityColor(rarity);
    const bool ranked = withRank && !noRank;
    if (withName) {
        if (!ranked) {
            text += name;
            return;
        }
        if (r == 3 || r == 4)
            text += "$$Elite$$ ";
        text += name;
        if (level > 0)
            text.appendFormat(" $$LevelAbrev$$ %d", level);
        if (r == 1 || r == 2)
            text += " $$Champion$$";
        return;
    }
    if (!ranked)
        return;
    if (level > 0) {
        text.appendFormat("$$LevelAbrev$$ %d", level);
        if (r != 0)
            text += " ";
    }
    static const char* const words[] = {"",          "$$Champion$$", "$$Champion$$", "$$Elite$$",
                                        "$$Elite$$", "$$Unique$$",   "$$Legend$$",   "$$Boss$$"};
    if (r >= 0 && r < monsterRarityCount)
        text += words[r];
}

String GameClient::getSavedMonsterText(int entryId, int packed, bool atLevel)
{
    const GameRules* rules = GameRules::instance();
    const MonsterType* type = rules && entryId != -1 ? rules->getMonsterTypeByEntryId(entryId) : nullptr;
    if (!type)
        return "$$SavedMonsterTextNone$$";
    const int level = packed & 0xff;
    const int rarity = (packed >> 8) & 0xff;
    const int dungeonLevel = (packed >> 16) & 0xff;
    String text;
    const MonsterArchetype* archetype = type->archetype;
    if (archetype && archetype->NpcRenegade)
        text = "$$SavedMonsterTextRenegade$$";
    else if (archetype && archetype->NpcThief)
        text = "$$SavedMonsterTextThief$$";
    else
        getMonsterRankText(MonsterRarity(std::clamp(rarity, 0, monsterRarityCount - 1)), type->Name, false, text, true,
                           true, 0);
    if (rarity != 0)
        text += ColorSystem::getColorCode(colorReset);
    if (!text.empty()) {
        text += formatString(" ($$SavedMonsterTextLevel$$ %d)", level);
        if (atLevel)
            text += formatString(" $$SavedMonsterTextAtLevel$$ %d", dungeonLevel);
    }
    return text;
}

// ---------------------------------------------------------------- the hardcore heroes

float GameClient::heroScore(const PlayerClient& hero, String& text)
{
    const GameRules* rules = GameRules::instance();
    const int level = hero.stats.getStat(int(CharacterStat::Level));
    const int xp = hero.stats.getStat(int(CharacterStat::Xp));
    const int needed = hero.stats.getStat(int(CharacterStat::XpNeeded));
    float score = float(level) + (needed > 0 ? float(xp) / float(needed) : 0.0f) - 1.0f;
    text += "$$HardcoreHeroScore$$:";
    text += formatString(" $$HardcoreHeroScoreLevel$$ - 1 (%.1f)", score);
    struct Mode {
        bool on;
        const char* text;
        float multiplier;
    };
    const Mode modes[] = {
        {hero.isCursed(), "CursedMode", rules ? rules->ScoreMultCursedMode : 1.0f},
        {hero.isEgoMode(), "EgoMode", rules ? rules->ScoreMultEgoMode : 1.0f},
        {hero.isUnluckyMode(), "UnluckyMode", rules ? rules->ScoreMultUnluckyMode : 1.0f},
        {hero.isPovertyMode(), "PovertyMode", rules ? rules->ScoreMultPovertyMode : 1.0f},
        {hero.isHonorableDeathMode(), "HonorableDeathMode", rules ? rules->ScoreMultHonorableDeathMode : 1.0f},
        {hero.isFragileMode(), "FragileMode", rules ? rules->ScoreMultFragileMode : 1.0f},
        {hero.isClumsyMode(), "ClumsyMode", rules ? rules->ScoreMultClumsyMode : 1.0f},
        {hero.isLostMode(), "LostMode", rules ? rules->ScoreMultPermanentlyLostMode : 1.0f},
        {hero.isPrimaDonnaMode(), "PrimaDonnaMode", rules ? rules->ScoreMultPrimaDonnaMode : 1.0f},
        {hero.isHungerMode(), "HungerMode", rules ? rules->ScoreMultHungerMode : 1.0f},
    };
    for (const Mode& mode : modes) {
        if (!mode.on)
            continue;
        score *= mode.multiplier;
        text += formatString(" * $$%s$$ (%.1f)", mode.text, mode.multiplier);
    }
    if (hero.isSemiHardcoreMode() && !hero.isHardcoreMode()) {
        score *= 0.25f;
        text += formatString(" * $$SemiHardcoreMode$$ (%.2f)", 0.25);
    }
    text += formatString(" = ^c061^f003%.1f^f001^c145\n", score);
    return score;
}

String GameClient::getHeroText(const String& name, const PlayerClient& hero, float& score)
{
    const GameRules* rules = GameRules::instance();
    const LocSystem* loc = LocSystem::instance();
    const int level = hero.stats.getStat(int(CharacterStat::Level));
    const CharacterClass* heroClass = rules ? rules->getClass(hero.stats.getStat(int(CharacterStat::Class))) : nullptr;
    const String className = heroClass ? heroClass->getDisplayName(&hero.stats) : String();
    String text = LocSystem::buildKey("HardcoreHeroNameTitle", "%s %d%s %s", name.c_str(), level,
                                      loc ? loc->getRankEnding(level).c_str() : "", className.c_str());
    static const struct {
        int flag;
        const char* text;
    } statuses[] = {{8, " ($$ZarnStatusLegend$$)"},
                    {7, " ($$ZarnStatusElite$$)"},
                    {6, " ($$ZarnStatusChampion$$)"},
                    {5, " ($$ZarnStatusFree$$)"}};
    for (const auto& status : statuses) {
        if (hero.getPlayerFlag(status.flag)) {
            text += status.text;
            break;
        }
    }
    text += "\n";
    text += LocSystem::buildKey("HardcoreHeroTowns", "%d %d %d", hero.funStats.getStat(int(CharacterFunStat::GamesWon)),
                                hero.funStats.getStat(int(CharacterFunStat::GamesLost)),
                                hero.funStats.getStat(int(CharacterFunStat::GamesAbandoned)));
    text += "\n";
    const int bestKill = hero.funStats.getStat(int(CharacterFunStat::StrongestMonsterDefeated));
    if (bestKill != -1) {
        const int info = hero.funStats.getStat(int(CharacterFunStat::StrongestMonsterDefeatedInfo));
        text += LocSystem::buildKey("HardcoreHeroBestKill", "%s", getSavedMonsterText(bestKill, info, false).c_str());
        text += "\n";
    }
    const ItemBase* best = nullptr;
    int bestValue = 0;
    for (int slot = 0; slot < equipmentSlots; ++slot) {
        const ItemBase* item = hero.inventory ? hero.inventory->getItem(int(InventoryGroupIndex::Equipment), slot)
                                              : nullptr;
        if (item && (!best || item->getValue(true) > bestValue)) {
            best = item;
            bestValue = item->getValue(true);
        }
    }
    if (best) {
        text += LocSystem::buildKey(best->isWeapon() ? "HardcoreHeroWeapon" : "HardcoreHeroArmor", "%s",
                                    best->getDisplayName(true).c_str());
        text += "\n";
    }
    if (hero.maxHealth > 0 && hero.health <= 0) {
        const int killer = hero.funStats.getStat(int(CharacterFunStat::StrongestMonsterKilledBy));
        if (killer == -1) {
            text += "$$HardcoreHeroDead$$\n";
        } else {
            const int info = hero.funStats.getStat(int(CharacterFunStat::StrongestMonsterKilledByInfo));
            text += LocSystem::buildKey("HardcoreHeroKilledBy", "%s", getSavedMonsterText(killer, info, false).c_str());
            text += "\n";
        }
    } else {
        text += "$$HardcoreHeroAlive$$\n";
    }
    score = heroScore(hero, text);
    return text;
}

String GameClient::getSavedCharacterText(int maxCount)
{
    FileSystem* files = FileSystem::instance();
    const GameRules* rules = GameRules::instance();
    Array<PlayerTextSort> heroes;
    Array<String> names;
    if (files)
        files->listFiles("chars", "chr", names, DirWritableUser, false, false, false, false);
    for (String name : names) {
        name = FileSystem::stripPath(name);
        FileSystem::removeExtension(name);
        // With UsingCovenants the file's covenant part goes to a scratch covenant.
        PlayerClient quick;
        if (!quick.loadCharacter(name, false, false))
            continue;
        const int classIndex = quick.stats.getStat(int(CharacterStat::Class));
        if (!rules || classIndex < 0 || classIndex >= rules->getNumClasses())
            continue;
        if (!quick.isHardcoreMode() && !quick.isSemiHardcoreMode())
            continue;
        PlayerClient hero;
        if (!hero.loadCharacter(name, false, true))
            continue;
        PlayerTextSort entry;
        entry.text = getHeroText(name, hero, entry.score);
        heroes.push_back(entry);
    }
    if (heroes.empty())
        return "$$HardcoreHeroNone$$";
    std::stable_sort(heroes.begin(), heroes.end(), sortsBefore);
    std::reverse(heroes.begin(), heroes.end());
    String text;
    const int count = std::min(maxCount, int(heroes.count()));
    for (int i = 0; i < count; ++i) {
        text += LocSystem::buildKey("HardcoreHero", "%d", i + 1);
        text += "\n$$HardcoreHeroSeparator$$\n";
        text += heroes[size_t(i)].text;
        text += "\n";
    }
    return text;
}
