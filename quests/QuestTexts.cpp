// The texts of a quest: titles, progress and failure lines, names of its
// monsters, items, NPCs and levels, and its dialogue and announcement keys.
// A text is a string of translation placeholders and colour codes; it is
// translated where it is shown, on the server or the client alike. Missing
// pieces give empty texts, never errors.

#include <cstdio>

#include "foundation/ColorSystem.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/NameGenerator.h"
#include "quests/QuestBase.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"

namespace {

// These codes are handed to ColorSystem. Nothing here remembers the colour that was active before
// a coloured piece, so each piece ends by switching to normalColor; a text embedded in a line of
// another colour would therefore leave the rest of that line in normalColor.
constexpr int levelColor = 2;
constexpr int normalColor = 145;
constexpr int failColor = 1;

String color(int code)
{
    return ColorSystem::getColorCode(code);
}

String pluralEnding(int count)
{
    // Without a LocSystem the ending is simply empty, so names appear in their singular form and
    // the rest of the text is still built.
    const LocSystem* loc = LocSystem::instance();
    return loc ? loc->getPluralEnding(count) : String();
}

String monsterRarityColor(MonsterRarity rarity)
{
    // The instance is used without a test, so GameRules must exist before any coloured monster
    // name is built. That differs from LocSystem, whose absence merely leaves pieces empty.
    const GameRules* rules = GameRules::instance();
    return rules->getMonsterRarityColor(rarity);
}

bool isUniqueOrLegend(const MonsterType* type)
{
    // The null test comes first, so a true result also tells the caller that type may be
    // dereferenced. getGoalLine and getKillSentence rely on this when they read baseName.
    return type && (type->isUnique() || type->isLegend());
}

// Call this only after isUniqueOrLegend has returned true: type is dereferenced unchecked, and
// whatever is not unique gets the Legend colour, including an ordinary monster. A type that is
// both counts as unique.
String rarityColorOf(const MonsterType* type)
{
    return monsterRarityColor(type->isUnique() ? MonsterRarity::Unique : MonsterRarity::Legend);
}

const String& questItemName(const MonsterType* type)
{
    // The function returns a reference, so the fallback has to be a static object; a local or
    // temporary String would be gone before the caller read it. It covers both a null type and a
    // type without an archetype.
    static const String none;
    return type && type->archetype ? type->archetype->QuestItemName : none;
}

const String& listEntry(const Array<String>& list, int index)
{
    static const String none;
    // The lower bound is tested before the cast, because a negative index turned into size_t would
    // become a huge position. With three entries, indexes 0 to 2 return the entry, while -1 and 3
    // return the shared empty string. The result refers into the list and must not outlive it.
    return index >= 0 && index < list.count() ? list[size_t(index)] : none;
}

bool isAnyOf(QuestType type, std::initializer_list<QuestType> types)
{
    for (QuestType t : types)
        if (t == type)
            return true;
    return false;
}

const char* failReasonKey(int reason)
{
    // Position equals reason number, so a new reason needs its key at the matching place. The
    // array is sized by questFailReasonCount: too many keys fail to compile, but too few leave
    // null pointers at the end, which getFailureText would then append to a String.
    static const char* const keys[questFailReasonCount] = {"",
                                                           "$$QuestFailGiverKilled$$",
                                                           "$$QuestFailNpcDied$$",
                                                           "$$QuestFailNpcGaveUp$$",
                                                           "$$QuestFailEnemyObjective$$",
                                                           "$$QuestFailNpcSolved$$",
                                                           "$$QuestFailCovenantSolved$$",
                                                           "$$QuestFailPlayerKilled$$",
                                                           "$$QuestFailNpcRenegade$$"};
    // Reason 0 means that no reason is given and yields the empty string, as do negative numbers
    // and those from questFailReasonCount upwards.
    return reason > 0 && reason < questFailReasonCount ? keys[reason] : "";
}

}  // namespace

// Builds the name in a fixed order: opening colour, name, return to the normal colour, then the
// optional addition, which thus stays uncoloured. The number n affects the plural form but is not
// written; callers add it themselves. A goal without a monster type gives an empty string, which
// callers use without testing for null.
String QuestBase::getMonsterName(bool coloured, bool addition, int goalIndex, bool plural, int n) const
{
    const MonsterType* m = getGoalMonsterType(goalIndex);
    if (!m)
        return String();
    const bool boss = isBoss();
    const bool rare = isUniqueOrLegend(m);
    String text;
    if (coloured) {
        // Boss is tested before rarity, so a unique monster that is the quest's boss takes the
        // boss colour. An ordinary monster opens no colour, and the reset further down repeats the
        // same condition to stay paired with this one.
        if (boss)
            text += monsterRarityColor(MonsterRarity::Boss);
        else if (rare)
            text += rarityColorOf(m);
    }
    // An explicit plural name replaces the whole word and takes no ending. With n = 3 and
    // PluralName "Wolves" the result is "Wolves"; with PluralName empty it is Name followed by the
    // ending for 3. With n = 1 Name is used even if a plural exists, and with plural false no
    // ending is added at all.
    if (plural && n > 1 && !m->PluralName.empty())
        text += m->PluralName;
    else
        text += m->Name + (plural ? pluralEnding(n) : String());
    if (coloured && (boss || rare))
        text += color(normalColor);
    // The addition tells the player which base monster a unique or legend belongs to, with its
    // article. Bosses are left out, as are types without a baseName, since the key would have
    // nothing to fill it.
    if (addition && !boss && rare && !m->baseName.empty()) {
        LocSystem* loc = LocSystem::instance();
        const String article = loc ? loc->getArticle(m->baseName) : String();
        text += LocSystem::buildKey("MonsterTypeAddition", "%s %s", article.c_str(), m->baseName.c_str());
    }
    return text;
}

// Makes one line of a kill list, ended by its own newline so that getDescriptionBody can join the
// lines directly. It reads the goal's own monster and counts, not the quest's targetCount, because
// each goal of a group can ask for a different number.
String QuestBase::getGoalLine(const QuestGoal& goal) const
{
    const MonsterType* m = goal.monsterType;
    String text = "$$Kill$$ ";
    char number[16];
    // A target of 1 is not written out. The buffer of 16 holds the longest int, its sign, the
    // space and the terminator, 13 characters together.
    if (goal.targetCount > 1) {
        std::snprintf(number, sizeof number, "%d ", goal.targetCount);
        text += number;
    }
    const bool rare = isUniqueOrLegend(m);
    if (rare)
        text += rarityColorOf(m);
    if (m)
        text += m->Name;
    if (rare)
        text += color(normalColor);
    text += pluralEnding(goal.targetCount);
    if (rare)
        text += " (" + m->baseName + ")";
    // The tail depends on progress. For a target of 5, a count of 0 adds nothing, a count of 2
    // adds the number killed so far, and a count of 5 or more adds the completed mark.
    if (!goals.empty() && goal.count > 0) {
        if (goal.count < goal.targetCount) {
            std::snprintf(number, sizeof number, "%d", goal.count);
            text += String("(") + number + " $$killed$$)";
        } else {
            text += "$$QuestTextPartCompleted$$";
        }
    }
    return text + "\n";
}

String QuestBase::getItemName(int n) const
{
    if (!itemEntry)
        return String();
    // The database plural wins for n above 1. If the entry has none, the singular name gets the
    // language's ending for n, which is also the path taken for n = 1.
    const String& plural = itemEntry->getString("NamePlural");
    if (n > 1 && !plural.empty())
        return plural;
    return itemEntry->getString("Name") + pluralEnding(n);
}

String QuestBase::getSecondItemName() const
{
    if (!secondEntry)
        return String();
    // Each test overwrites the one before, so the order of the three sets the precedence: an entry
    // flagged both Unique and Legendary ends at 8, not 6. With no flag set the rarity stays 0, and
    // the name still gets the colour that the rules give for it.
    ItemRarity rarity = ItemRarity(0);
    if (secondEntry->getBool("Unique"))
        rarity = ItemRarity(6);
    if (secondEntry->getBool("Artifact"))
        rarity = ItemRarity(7);
    if (secondEntry->getBool("Legendary"))
        rarity = ItemRarity(8);
    const GameRules* rules = GameRules::instance();
    const String rarityColor = rules->getItemRarityColor(rarity);
    return rarityColor + secondEntry->getString("Name") + color(normalColor);
}

String QuestBase::getNpcTitle(int index) const
{
    NameGenerator* names = NameGenerator::instance();
    if (!names)
        return String();
    // Index 0 selects the first NPC and any other index the second. Sex and seed must come from
    // the same NPC, as the sex picks the name list and the seed is what the name is generated
    // from.
    const bool male = index == 0 ? npcMale : secondNpcMale;
    const uint32_t nameSeed = index == 0 ? npcNameSeed : secondNpcNameSeed;
    return names->generateName(male ? "npcsMale" : "npcsFemale", nameSeed);
}

String QuestBase::getNpcNameText(int index)
{
    // The reference makes the assignments below write straight into the member, so the name is
    // worked out once and later calls return it unchanged, type suffix included. Whatever changes
    // the NPC must clear the cached string, or the old name stays. Without a definition nothing is
    // cached, so a later call can still fill it.
    String& cached = index == 0 ? npcName : secondNpcName;
    if (!cached.empty() || !definition)
        return cached;
    const QuestType kind = getType();
    // A name comes from one of two sources: generated from the stored seed, or read from the NPC
    // at subjectIndex. Because the first test wins, a Kidnapping or Petrify quest whose definition
    // asks for a random name gets a generated one. Other kinds without those flags leave the name
    // empty.
    if (definition->NeedRandomNpcName || definition->PickRandomNpc || kind == QuestType::DeadlyPoison ||
        kind == QuestType::Illness)
        cached = getNpcTitle(index);
    else if (kind == QuestType::Kidnapping || kind == QuestType::Petrify)
        cached = getNpcNameAt(subjectIndex);
    // These four kinds concern a particular NPC, so its role follows in brackets. A type named
    // Steward, for example, adds " ($$NpcTypeSteward$$)". None, Normal and OneShot add nothing.
    // The suffix goes into the cached string, so it has to be appended in the same call that fills
    // the name.
    if (isAnyOf(kind, {QuestType::DeadlyPoison, QuestType::Kidnapping, QuestType::Petrify, QuestType::Illness})) {
        const NpcType npcType = getNpcTypeAt(subjectIndex);
        if (npcType != NpcType::None && npcType != NpcType::Normal && npcType != NpcType::OneShot)
            cached += " ($$NpcType" + npcTypeNames().numToName(npcType) + "$$)";
    }
    return cached;
}

String QuestBase::getLevelText(bool plain, bool second)
{
    // The first level goes through getLevelId(), whereas the second is read directly from its
    // member. An index of -1 means no level.
    const int levelIndex = second ? secondLevelId : getLevelId();
    const QuestGame* game = getGame();
    // The colour codes frame the result even when no level is known, so the returned string cannot
    // be tested for emptiness to find out whether there is a level; getDescriptionSections tests
    // getLevelId() instead.
    String text = color(levelColor);
    if (game && levelIndex != -1) {
        // A dungeon level is normally named together with the surface level above it, so that the
        // player can find the entrance. With plain set, the level's own name is used for dungeon
        // and surface levels alike.
        if (!plain && game->isDungeonLevel(levelIndex)) {
            const int surface = game->getSurfaceLevelAbove(levelIndex);
            if (surface != -1)
                text += LocSystem::buildKey("LevelUnderLevel", "%s %s", game->getLevelName(levelIndex).c_str(),
                                            game->getLevelName(surface).c_str());
        } else {
            text += game->getLevelName(levelIndex);
        }
    }
    return text + color(normalColor);
}

String QuestBase::getPronoun(int index, bool male) const
{
    if (!definition)
        return String();
    return listEntry(male ? definition->MalePronoun : definition->FemalePronoun, index);
}

String QuestBase::getQuestionText()
{
    if (!definition || definition->QuestionFormat.empty())
        return String();
    // Kidnapping is the one kind whose question has values to fill in: the victim's name and the
    // cost. getAnswerText passes the same two values in the same order, so templates for questions
    // and answers can be written alike.
    if (getType() == QuestType::Kidnapping) {
        const QuestGame* game = getGame();
        const String money = game ? game->formatMoney(cost) : String();
        return LocSystem::buildKey(definition->QuestionFormat, "%s %s", getNpcNameText(0).c_str(), money.c_str());
    }
    return LocSystem::buildKey(definition->QuestionFormat);
}

String QuestBase::getAnswerText(int index)
{
    if (!definition)
        return String();
    // An index outside the list and an empty entry both end as an empty key and give no answer
    // text, so a caller can ask for an index that the definition does not fill.
    const String& key = listEntry(definition->AnswerFormat, index);
    if (key.empty())
        return String();
    if (getType() == QuestType::Kidnapping) {
        const QuestGame* game = getGame();
        const String money = game ? game->formatMoney(cost) : String();
        return LocSystem::buildKey(key, "%s %s", getNpcNameText(0).c_str(), money.c_str());
    }
    return LocSystem::buildKey(key);
}

String QuestBase::getAnnounceKey(const QuestBase* previous) const
{
    if (!definition)
        return String();
    const String& announce = definition->AnnounceText;
    const LocSystem* loc = LocSystem::instance();
    // Without a previous quest there is nothing to refer to, and without a LocSystem no special
    // key can be checked, so both cases use the plain key.
    if (!previous || !loc)
        return announce;
    // Keys are tried from the most specific to the most general. With AnnounceText "Hello" and a
    // previous quest whose entry is named "WolfHunt", "HelloFromWolfHunt" is used if a translation
    // exists; otherwise "HelloFrom" plus the previous quest's type name is tried, and finally
    // "Hello" itself.
    if (const DatabaseEntry* entry = previous->getEntry()) {
        const String byName = announce + "From" + entry->getName();
        if (loc->hasTranslation(byName))
            return byName;
    }
    const String byType = announce + "From" + questTypeNames().numToName(previous->getType());
    if (loc->hasTranslation(byType))
        return byType;
    return announce;
}

String QuestBase::getFailureText() const
{
    String text = LocSystem::buildKey("QuestProgressFailed");
    // The parentheses matter: the space is appended first and the second append then works on the
    // same string. The reason is shown in failColor, after which the line returns to the normal
    // colour.
    if (failReason != 0)
        (text += " ") += color(failColor) + "(" + failReasonKey(failReason) + ")" + color(normalColor);
    return text + "\n";
}

// Builds the title as an optional prefix, the template filled for the quest's kind, a state suffix
// and an optional level. The short form drops the prefix and the state suffix, but showLevel works
// with either form. playerLevelId is read and not changed here; -1 means that the player's level
// is unknown.
String QuestBase::getTitle(bool shortForm, int& playerLevelId, bool emptySlot, bool showLevel)
{
    // Both an invalid quest and one lacking a monster it needs are presented as an empty slot when
    // the caller is drawing slots, and as an empty string otherwise.
    const auto emptyTitle = [&] { return emptySlot ? LocSystem::buildKey("QuestSlotEmpty") : String(); };
    if (!isValid() || !definition || (definition->NeedsMonsterType && !getGoalMonsterType(0)))
        return emptyTitle();
    const QuestType kind = getType();
    String text;
    if (!shortForm && playerLevelId != -1 && !failed && !isComplete()) {
        // The return value is dropped: the call is there so that levelId is settled before it is
        // compared. The same pattern appears before the other direct reads of levelId in this
        // method, and the order must be kept.
        getLevelId();
        if (playerLevelId == levelId || playerLevelId == secondLevelId)
            text = LocSystem::buildKey("QuestTitlePlayerInQuestLevel");
    }
    const String& t = getTitleTemplate();
    if (t.empty())
        return text;
    // This returns at once, so a short Recruit title carries no level even with showLevel set. The
    // long form goes on to the default case below.
    if (kind == QuestType::Recruit && shortForm)
        return LocSystem::buildKey("QuestTitleRecruitSimple");

    const MonsterType* goalType = getGoalMonsterType(0);
    // This is the singular, coloured name of goal 0, prepared for the cases that need just one
    // monster. It is empty when the goal has no monster type, so those cases then fill their
    // template with an empty string.
    const String name = getMonsterName(true, false, 0, false, 1);
    switch (kind) {
    case QuestType::MonsterQuestItem:
        text += LocSystem::buildKey(t, "%d %s %s%s", targetCount, goalType ? goalType->Name.c_str() : "",
                                    questItemName(goalType).c_str(), pluralEnding(targetCount).c_str());
        break;
    case QuestType::DeadlyPoison: {
        // The short form takes the bare name of the NPC, while the long form uses getNpcNameText,
        // which adds the NPC's role in brackets where there is one.
        const String npc = shortForm ? getNpcNameAt(subjectIndex) : getNpcNameText(0);
        text += LocSystem::buildKey(t, "%s", npc.c_str());
        break;
    }
    case QuestType::Petrify:
    case QuestType::Illness:
    case QuestType::Plague:
    case QuestType::RescueNpc:
    case QuestType::Escort:
    case QuestType::Renegade:
    case QuestType::RenegadeAttack:
    case QuestType::GhostRevenge:
    case QuestType::Debt:
    case QuestType::Evidence:
        text += LocSystem::buildKey(t, "%s", getNpcNameText(0).c_str());
        break;
    case QuestType::Kidnapping:
        text += failed ? LocSystem::buildKey("QuestTitleKindappingFailed")
                       : LocSystem::buildKey(t, "%s", getNpcNameText(0).c_str());
        break;
    case QuestType::LevelQuestItem:
        text += LocSystem::buildKey(t, "%d %s %s", targetCount, getItemName(targetCount).c_str(),
                                    getNpcNameText(0).c_str());
        break;
    case QuestType::PoisonedSupply:
        text += LocSystem::buildKey(t, "%s", listEntry(definition->TextList, subjectIndex).c_str());
        break;
    case QuestType::KillMonsterGroup:
    case QuestType::Boss:
    case QuestType::TownAttack:
        text += LocSystem::buildKey(t, "%s", name.c_str());
        break;
    case QuestType::Meeting:
        text += LocSystem::buildKey(t, "%s %s", name.c_str(), getMonsterName(true, false, 1, false, 1).c_str());
        break;
    case QuestType::ClearLevel: {
        getLevelId();
        const QuestGame* game = getGame();
        const String levelName = game && levelId != -1 ? game->getLevelName(levelId) : String();
        text += LocSystem::buildKey(t, "%d %s", targetCount, levelName.c_str());
        break;
    }
    case QuestType::ScoutLocation: {
        getLevelId();
        const QuestGame* game = getGame();
        const String levelName = game && levelId != -1 ? game->getLevelName(levelId) : String();
        text += LocSystem::buildKey(t, "%s", levelName.c_str());
        break;
    }
    case QuestType::Trigger: {
        const String object = definition->TriggerObject ? definition->TriggerObject->getString("Name") : String();
        text += LocSystem::buildKey(t, "%s %s", getNpcNameText(0).c_str(), object.c_str());
        break;
    }
    case QuestType::Delivery:
        // A delivery is named after the second NPC, index 1. getDescriptionBody uses the same
        // index for this kind.
        text += LocSystem::buildKey(t, "%s", getNpcNameText(1).c_str());
        break;
    case QuestType::Uprising:
    case QuestType::WarAgainstBarbarians:
        // The 2 is not a number of monsters to kill. It merely asks getMonsterName for the plural,
        // as any n above 1 would, because the title speaks of the monsters as a group.
        text += LocSystem::buildKey(t, "%s", getMonsterName(true, false, 0, true, 2).c_str());
        break;
    case QuestType::Revenge:
        text += LocSystem::buildKey(t, "%s %s", getNpcNameText(0).c_str(),
                                    listEntry(definition->TextList, subjectIndex).c_str());
        break;
    case QuestType::MonsterScout:
    case QuestType::MonsterHunter:
        // Without its monster type the bare template is shown.
        text += goalType ? LocSystem::buildKey(t, "%s", goalType->Name.c_str()) : LocSystem::buildKey(t);
        break;
    case QuestType::Siege:
    case QuestType::TreasureMap:
    case QuestType::TutorialEquipWeapon:
    case QuestType::TutorialUseSlot:
    case QuestType::TutorialInvestigateHouse:
    case QuestType::TutorialTalkToQuestGivers:
    case QuestType::TutorialTalkToVendors:
    case QuestType::TutorialCovenantTrade:
    case QuestType::TutorialGetQuest:
    case QuestType::Thief:
    case QuestType::Infestation:
        text += LocSystem::buildKey(t);
        break;
    default:
        // A Recruit's long title is shown as a kill title, the one form that
        // fills its template; a quest without its monster type shows the bare template.
        if (!goalType) {
            text += LocSystem::buildKey(t);
        } else if (isUniqueOrLegend(goalType)) {
            text += LocSystem::buildKey(t, "%s", name.c_str());
        } else {
            // MonsterQuest keeps its number in its first goal, other kinds in targetCount. The
            // same n is printed and used for the plural, so number and word agree: 12 gives "12"
            // and the plural name, 1 gives "1" and the singular.
            const int n = kind == QuestType::MonsterQuest && !goals.empty() ? goals[0].targetCount : targetCount;
            text += LocSystem::buildKey(t, "%d %s", n, getMonsterName(true, false, 0, true, n).c_str());
        }
        break;
    }

    if (!shortForm) {
        // Completion is tested before failure, and failure before the optional mark, so at most
        // one suffix appears. A failed quest that is also obsolete gets the obsolete wording
        // instead.
        if (isComplete())
            (text += " ") += LocSystem::buildKey("QuestCompleted");
        else if (failed)
            (text += " ") += LocSystem::buildKey(obsolete ? "QuestObsolete" : "QuestFailed");
        else if (definition->Optional)
            text += " ($$QuestOptionalShort$$)";
    }
    if (showLevel) {
        getLevelId();
        // Values of 0 and below add nothing, which includes the -1 that stands for no level.
        if (levelId > 0)
            text += LocSystem::buildKey("QuestLevelInTitle", "%d", levelId);
    }
    return text;
}

String QuestBase::getProgressText(bool full)
{
    if (!definition)
        return String();
    const QuestType kind = getType();
    const GameRules* rules = GameRules::instance();
    // A Siege finds its monster by the name in its definition instead of through a goal. The
    // result feeds the test below, so a Siege that needs a monster type is judged by that lookup.
    const MonsterType* goalType = kind == QuestType::Siege ? rules->findMonsterType(definition->MonsterTypeName)
                                                           : getGoalMonsterType(0);
    if (definition->NeedsMonsterType && !goalType)
        return String();
    // Failure replaces the counter in the partial text alone. With full set, a failed quest still
    // reports how much was left to do.
    if (failed && !full)
        return obsolete ? LocSystem::buildKey("QuestProgressObsolete") : getFailureText();
    // This is what remains, not what is done: a target of 10 with 4 counted gives 6. MonsterQuest
    // takes both numbers from its first goal, the same source as its title, so the two texts
    // cannot disagree.
    const int r = kind == QuestType::MonsterQuest && !goals.empty() ? goals[0].targetCount - goals[0].count
                                                                    : targetCount - count;
    const char* suffix = full ? "Full" : "Partial";
    switch (kind) {
    case QuestType::MonsterQuestItem:
    case QuestType::DeadlyPoison:
    case QuestType::Plague:
    case QuestType::Petrify:
    case QuestType::Illness:
        if (full)
            return LocSystem::buildKey("QuestProgressMonsterItemFull", "%d %s %s%s", r,
                                       goalType ? goalType->Name.c_str() : "", questItemName(goalType).c_str(),
                                       pluralEnding(r).c_str());
        return LocSystem::buildKey("QuestProgressMonsterItemPartial", "%d", r);
    case QuestType::LevelQuestItem:
    case QuestType::PoisonedSupply:
        if (full)
            return LocSystem::buildKey("QuestProgressLevelItemFull", "%d %s", r, getItemName(r).c_str());
        return LocSystem::buildKey("QuestProgressLevelItemPartial", "%d", r);
    case QuestType::KillMonsterGroup:
    case QuestType::Meeting: {
        // Groups count unfinished goals, not monsters. With goals at 3 of 3, 1 of 4 and 0 of 2 the
        // text reports 2, although five kills are still needed.
        int open = 0;
        for (const QuestGoal& goal : goals)
            if (goal.count < goal.targetCount)
                ++open;
        return LocSystem::buildKey(String("QuestProgressMonsterGroup") + suffix, "%d %s", open,
                                   pluralEnding(open).c_str());
    }
    case QuestType::ClearLevel:
        return LocSystem::buildKey("QuestProgressClearLevel", "%d %s", r, pluralEnding(r).c_str());
    case QuestType::Infestation:
        return LocSystem::buildKey("QuestProgressInfestation", "%d %s", r, pluralEnding(r).c_str());
    // These kinds have no counter worth showing and return an empty text. They are listed so that
    // they do not fall through to the kill counter, which a kind with a monster type would
    // otherwise reach.
    case QuestType::ScoutLocation:
    case QuestType::Renegade:
    case QuestType::RenegadeAttack:
    case QuestType::Escort:
    case QuestType::TreasureMap:
    case QuestType::GhostRevenge:
    case QuestType::Revenge:
    case QuestType::UniqueMonsterSpotted:
    case QuestType::Assassin:
    case QuestType::Kidnapping:
    case QuestType::MonsterScout:
    case QuestType::MonsterHunter:
    case QuestType::WarAgainstBarbarians:
    case QuestType::Trigger:
        return String();
    default:
        break;
    }
    // What arrives here is treated as a plain kill quest. A boss or a quest without a required
    // monster has no number to count down, so it gets no line.
    if (definition->Boss || !definition->NeedsMonsterType)
        return String();
    if (full)
        return LocSystem::buildKey("QuestProgressKillMonsterFull", "%d %s", r,
                                   getMonsterName(true, false, 0, true, r).c_str());
    return LocSystem::buildKey("QuestProgressKillMonsterPartial", "%d", r);
}

namespace {

// A tutorial's list: one line per goal, marked done once the goal's count is above 0.
String tutorialLines(const Array<QuestGoal>& goals, const Array<String>& lines)
{
    String text;
    // Lines and goals are matched by position, so the texts must be in the order of the quest's
    // goals; swapping two would mark the wrong one as done. A line beyond the last goal is shown
    // without a mark, and goals beyond the last line are not shown.
    for (int i = 0; i < lines.count(); ++i) {
        text += lines[size_t(i)];
        if (i < goals.count() && goals[size_t(i)].count > 0)
            text += " $$QuestTextPartCompleted$$";
        text += "\n";
    }
    return text;
}

Array<String> talkToLines(std::initializer_list<NpcType> types)
{
    Array<String> lines;
    // The placeholder is itself an argument of the key: a type named Gambler passes
    // "$$NpcTypeGambler$$" into the sentence, so the role is translated along with it. The order
    // of types is kept, since tutorialLines pairs the lines with goals by position.
    for (NpcType t : types)
        lines.push_back(
            LocSystem::buildKey("QuestTextTutorialTalkTo", "$$NpcType%s$$", npcTypeNames().numToName(t).c_str()));
    return lines;
}

String articleOf(const String& word)
{
    LocSystem* loc = LocSystem::instance();
    return loc ? loc->getArticle(word) : String();
}

}  // namespace

String QuestBase::getKillSentence() const
{
    const MonsterType* m = getGoalMonsterType(0);
    if (!m)
        return String();  // a quest without its monster names nobody to kill
    String text = "$$Kill$$ ";
    char number[16];
    // definition is used unchecked here, so callers must have tested it, as getDescription does. A
    // boss is a single target and is named without a number.
    if (!definition->Boss) {
        std::snprintf(number, sizeof number, "%d ", targetCount);
        text += number;
    }
    text += getMonsterName(true, false, 0, true, targetCount);
    // getMonsterName is called without its addition above, and the base monster follows here in
    // brackets instead, without an article.
    if (isUniqueOrLegend(m))
        text += " (" + m->baseName + ")";
    return text + ".";
}

// Fills the template t with the values for the quest's kind. The caller must make sure that
// definition is set. In each row the order and types of the arguments are a contract with the
// translated template, so changing a row means changing its texts in every language.
String QuestBase::getDescriptionBody(const String& t)
{
    const QuestType kind = getType();
    const MonsterType* m = getGoalMonsterType(0);
    const String mName = m ? m->Name : String();
    const String baseName = m ? m->baseName : String();
    const auto name = [&] { return getMonsterName(true, false, 0, false, 1); };
    // Unlike name, this variant takes a goal index and adds the base monster with its article,
    // which suits sentences that introduce a unique or legend.
    const auto withAddition = [&](int goal) { return getMonsterName(true, true, goal, false, 1); };
    const auto npc = [&](int i) { return getNpcNameText(i); };
    const auto allGoalLines = [&] {
        String lines;
        for (const QuestGoal& goal : goals)
            lines += getGoalLine(goal);
        return lines;
    };
    // The rows that read the goal monster show the bare template without it.
    const bool needsMonster = isAnyOf(kind, {QuestType::MonsterQuestItem, QuestType::DeadlyPoison, QuestType::Petrify,
                                             QuestType::Illness, QuestType::Plague, QuestType::MonsterScout,
                                             QuestType::MonsterHunter, QuestType::GhostRevenge, QuestType::Revenge});
    if (needsMonster && !m)
        return LocSystem::buildKey(t);

    switch (kind) {
    case QuestType::MonsterQuestItem:
        // The strings behind these c_str() calls are temporaries that live until the end of the
        // full expression, which covers the buildKey call. Moving such a pointer into a variable
        // first would leave it dangling.
        return LocSystem::buildKey(t, "%d %s %s%s %s %s", targetCount, mName.c_str(), questItemName(m).c_str(),
                                   pluralEnding(targetCount).c_str(), npc(0).c_str(), getSecondItemName().c_str());
    case QuestType::DeadlyPoison:
    case QuestType::Petrify:
    case QuestType::Illness:
        return LocSystem::buildKey(t, "%s %d %s %s%s", npc(0).c_str(), targetCount, mName.c_str(),
                                   questItemName(m).c_str(), pluralEnding(targetCount).c_str());
    case QuestType::Plague:
        return LocSystem::buildKey(t, "%d %s %s%s %s", targetCount, mName.c_str(), questItemName(m).c_str(),
                                   pluralEnding(targetCount).c_str(), npc(0).c_str());
    case QuestType::Kidnapping:
        if (failed)
            return LocSystem::buildKey("QuestTextKidnappingFailed");
        return LocSystem::buildKey(t, "%s %s %s", withAddition(0).c_str(), npc(0).c_str(),
                                   npcMale ? "QuestMalePronounKidnapping" : "QuestFemalePronounKidnapping");
    case QuestType::Siege:
    case QuestType::Infestation:
        return LocSystem::buildKey(t, "%d", targetCount);
    case QuestType::LevelQuestItem:
        return LocSystem::buildKey(t, "%d %s %s %s %s", targetCount, getItemName(targetCount).c_str(), npc(0).c_str(),
                                   getSecondItemName().c_str(), getLevelText(false, false).c_str());
    case QuestType::PoisonedSupply:
        return LocSystem::buildKey(t, "%s %d %s", listEntry(definition->TextList, subjectIndex).c_str(), targetCount,
                                   getItemName(targetCount).c_str());
    case QuestType::KillMonsterGroup:
        return LocSystem::buildKey(t, "%s", name().c_str()) + allGoalLines();
    case QuestType::Meeting:
        // The first two goals are the two parties of the meeting. Their kill lines follow after a
        // blank line, each with its own newline from getGoalLine.
        return LocSystem::buildKey(t, "%s %s %s", withAddition(0).c_str(), withAddition(1).c_str(),
                                   getLevelText(false, false).c_str()) +
               "\n\n" + allGoalLines();
    case QuestType::RescueNpc:
    case QuestType::Evidence:
        return LocSystem::buildKey(t, "%s", npc(0).c_str());
    case QuestType::Escort:
        // An escort has two levels, the quest's own and secondLevelId, and both appear in the
        // sentence.
        return LocSystem::buildKey(t, "%s %s %s", npc(0).c_str(), getLevelText(false, false).c_str(),
                                   getLevelText(false, true).c_str());
    case QuestType::Trigger: {
        const String object = definition->TriggerObject ? definition->TriggerObject->getString("Name") : String();
        return LocSystem::buildKey(t, "%s %s", object.c_str(), getLevelText(false, false).c_str());
    }
    case QuestType::Delivery:
        return LocSystem::buildKey(t, "%s %s", npc(1).c_str(), getSecondItemName().c_str());
    case QuestType::ClearLevel:
        return LocSystem::buildKey(t, "%s %d", getLevelText(true, false).c_str(), targetCount);
    case QuestType::ScoutLocation:
        return LocSystem::buildKey(t, "%s", getLevelText(true, false).c_str());
    case QuestType::UniqueMonsterSpotted:
        return LocSystem::buildKey(t, "%s %s %s", withAddition(0).c_str(), getLevelText(true, false).c_str(),
                                   name().c_str());
    case QuestType::Assassin:
        return LocSystem::buildKey(t, "%s", withAddition(0).c_str());
    case QuestType::MonsterScout:
        return LocSystem::buildKey(t, "%s", mName.c_str());
    case QuestType::MonsterHunter:
        return LocSystem::buildKey(t, "%s %s", mName.c_str(), getLevelText(true, false).c_str());
    case QuestType::Renegade:
        return LocSystem::buildKey(t, "%s %s %s", npc(0).c_str(),
                                   npcMale ? "QuestMalePronounRenegade1" : "QuestFemalePronounRenegade1",
                                   npcMale ? "QuestMalePronounRenegade2" : "QuestFemalePronounRenegade2");
    case QuestType::RenegadeAttack:
        return LocSystem::buildKey(t, "%s %s %s", npc(0).c_str(),
                                   npcMale ? "QuestMalePronounRenegadeAttack1" : "QuestFemalePronounRenegadeAttack1",
                                   npcMale ? "QuestMalePronounRenegadeAttack2" : "QuestFemalePronounRenegadeAttack2");
    case QuestType::GhostRevenge:
        return LocSystem::buildKey(t, "%s %s %s %s", npc(0).c_str(), name().c_str(), articleOf(baseName).c_str(),
                                   baseName.c_str());
    case QuestType::Revenge:
        return LocSystem::buildKey(t, "%s %s %s %s", name().c_str(),
                                   listEntry(definition->TextList, subjectIndex).c_str(), articleOf(baseName).c_str(),
                                   baseName.c_str());
    case QuestType::TreasureMap:
        return LocSystem::buildKey(t, "%s %s", npc(0).c_str(), getLevelText(true, false).c_str());
    case QuestType::TutorialEquipWeapon:
    case QuestType::TutorialGetQuest:
    case QuestType::TutorialUseSlot:
    case QuestType::TutorialCovenantTrade:
    case QuestType::Thief:
        return LocSystem::buildKey(t);
    case QuestType::TutorialInvestigateHouse:
        // The six texts must stay in the order of the quest's goals, because tutorialLines marks
        // them as done by position.
        return LocSystem::buildKey(t) +
               tutorialLines(goals,
                             {"$$QuestTextHouseGate$$", "$$QuestTextHouseLifestone$$", "$$QuestTextHousePedestal$$",
                              "$$QuestTextHouseStash$$", "$$QuestTextHouseBookshelf$$", "$$QuestTextHouseCovStash$$"});
    case QuestType::TutorialTalkToQuestGivers:
        return LocSystem::buildKey(t) +
               tutorialLines(goals, talkToLines({NpcType::Warmaster, NpcType::Apothecary, NpcType::Steward}));
    case QuestType::TutorialTalkToVendors:
        return LocSystem::buildKey(t) +
               tutorialLines(goals, talkToLines({NpcType::VendorBasic, NpcType::VendorWeapon, NpcType::VendorArmor,
                                                 NpcType::VendorGuard, NpcType::Gambler}));
    case QuestType::WarAgainstBarbarians:
        return LocSystem::buildKey(t, "%s", getMonsterName(true, false, 0, true, 2).c_str());
    case QuestType::MonsterQuest: {
        // Without goals the number falls back to 0 rather than to targetCount, which avoids
        // reading goals[0] from an empty list.
        const int n = goals.empty() ? 0 : goals[0].targetCount;
        return LocSystem::buildKey(t, "%s %d", getMonsterName(true, false, 0, true, n).c_str(), n);
    }
    case QuestType::KillMonsters:
        return LocSystem::buildKey(t, "%s %d", getMonsterName(true, false, 0, true, 2).c_str(), targetCount);
    case QuestType::Boss:
    case QuestType::TownAttack:
        return LocSystem::buildKey(t, "%s", name().c_str());
    case QuestType::Debt:
        return LocSystem::buildKey(t, "%s %s", npc(0).c_str(), getPronoun(0, npcMale).c_str());
    case QuestType::Uprising: {
        const String sentence = getKillSentence();
        // The kill sentence is joined with a space just when there is one, so a quest without its
        // monster ends without a trailing blank.
        return LocSystem::buildKey(t, "%s %s", getMonsterName(true, false, 0, true, 2).c_str(),
                                   getLevelText(true, false).c_str()) +
               (sentence.empty() ? String() : " " + sentence);
    }
    default:
        // Kinds without a row of their own are described by the kill sentence alone, and t is not
        // used for them. Recruit does not come this way, since getDescription fills its template
        // itself.
        return getKillSentence();
    }
}

String QuestBase::getDescriptionSections(int playerLevel, const Time& now)
{
    // The sections follow a fixed order: time left, location, level, optional note, progress, whom
    // to talk to, reward, fail conditions. definition is dereferenced just below without a test,
    // so this must run after the checks in getDescription.
    const QuestType kind = getType();
    const QuestDefinition& def = *definition;
    String text;
    char line[64];
    if (def.ShowTime && def.MaxTime > 0.0f && !isComplete())
        text += "$$TimeLeft$$: " + formatSeconds(getSecondsLeft(now), false, 0.05f) + "\n";
    // The label tells how certain the place is: possible for KillMonsters, plain for a boss or a
    // quest about the level itself, and known for the rest. Without a level the whole line is left
    // out.
    if (getLevelId() != -1) {
        if (kind == QuestType::KillMonsters)
            text += "$$PossibleLocation$$: ";
        else if (def.Boss || kind == QuestType::ClearLevel || kind == QuestType::ScoutLocation)
            text += "$$Location$$: ";
        else
            text += "$$KnownLocation$$: ";
        text += getLevelText(false, false) + "\n";
    }
    if (level > 0 && !def.HideLevel) {
        std::snprintf(line, sizeof line, "$$QuestLevel$$: %d\n", level);
        text += line;
    }
    if (def.Optional)
        text += "\n$$QuestOptional$$\n";
    // The partial progress text is used, so a failed quest shows its failure or obsolete line in
    // this place. Completion is handled first and hides both.
    if (hasProgress())
        text += (isComplete() ? String("$$ProgressCompleted$$\n") : getProgressText(false)) + "\n";
    if (def.ReturnForReward) {
        // The monster to return to is goal 1, not goal 0, and its name is taken without colours.
        const String returnMonster = getMonsterName(false, false, 1, false, 1);
        const String levelText = getLevelText(false, false);
        // The first match decides: a text of the definition's own, then a monster, then a specific
        // NPC, then a type of NPC. Among specific NPCs, Revenge and the two item quests need their
        // own branches ahead of the general one, which also names the level.
        if (!def.TalkToText.empty())
            text += LocSystem::buildKey(def.TalkToText, "%s %s %s %s", getNpcNameText(0).c_str(), levelText.c_str(),
                                        returnMonster.c_str(), getNpcNameText(1).c_str());
        else if (def.ReturnToMonster)
            text += LocSystem::buildKey("TalkToMonster", "%s %s", returnMonster.c_str(), levelText.c_str());
        else if (def.ReturnToSpecificNpc && kind == QuestType::Revenge)
            text += LocSystem::buildKey("TalkToRevenge", "%s", getNpcNameText(0).c_str());
        else if (def.ReturnToSpecificNpc && isAnyOf(kind, {QuestType::MonsterQuestItem, QuestType::LevelQuestItem}))
            text += LocSystem::buildKey("TalkToSpecificNpcInTown", "%s", getNpcNameText(0).c_str());
        else if (def.ReturnToSpecificNpc)
            text += LocSystem::buildKey("TalkToSpecificNpc", "%s %s", getNpcNameText(0).c_str(), levelText.c_str());
        else
            text += LocSystem::buildKey("TalkToNpcType", "$$NpcType%s$$",
                                        npcTypeNames().numToName(def.ReturnNpcType).c_str());
        // The reward starts a line of its own.
        text += "\n";
    }
    text += getRewardLine(playerLevel);
    if (kind == QuestType::Recruit)
        text += "$$FailConditionsRecruit$$";
    else if (isAnyOf(kind, {QuestType::RescueNpc, QuestType::Escort, QuestType::Kidnapping}))
        text += "$$FailConditionsRescue$$";
    else if (kind == QuestType::Delivery)
        text += "$$FailConditionsDelivery$$";
    return text;
}

String QuestBase::getRewardLine(int playerLevel) const
{
    const QuestDefinition& def = *definition;
    const GameRules* rules = GameRules::instance();
    // The conversion to int cuts off the fraction: a reward of 150 with a multiplier of 0.75 gives
    // 112, not 113. An amount that falls to 0 is left out of the line.
    const int xp = int(float(xpReward) * rules->getLevelDifferenceMult(playerLevel, level));
    // The score grows with the size of the task: a base of 100 and 5 per count give 160 for a
    // targetCount of 12.
    const int score = def.ScoreBase + def.ScorePerCount * targetCount;
    const int money = moneyReward;
    const int reputation = getReputationReward(playerLevel);
    Array<String> parts;
    if (xp > 0)
        parts.push_back(LocSystem::formatNumber(xp) + " $$XP$$");
    if (score > 0)
        parts.push_back(LocSystem::formatNumber(score) + " $$Score$$");
    if (money > 0) {
        const QuestGame* game = getGame();
        parts.push_back(game ? game->formatMoney(money) : LocSystem::formatNumber(money));
    }
    // Tested against 0 rather than for being positive, so that a loss of reputation is shown too.
    // The other amounts appear only when above 0.
    if (reputation != 0)
        parts.push_back(LocSystem::formatNumber(reputation) + " $$Reputation$$");
    // Either flag hides both the armour and the weapon entry. Chest and teleport stone are named
    // regardless.
    const bool secret = def.ItemRewardSecret || def.SellItem;
    if (def.ArmorReward && !secret)
        parts.push_back("$$RandomArmorReward$$");
    if (def.WeaponReward && !secret)
        parts.push_back("$$RandomWeaponReward$$");
    if (def.ChestReward)
        parts.push_back(def.ChestReward->getString("Name"));
    if (def.TeleportStoneReward)
        parts.push_back("$$TeleportStoneRecharged$$");
    // An armour or weapon kept secret still makes the line, with nothing to name.
    const bool any = xp > 0 || money > 0 || score > 0 || reputation != 0 || def.ArmorReward || def.WeaponReward ||
                     def.ChestReward || def.TeleportStoneReward;
    if (!any)
        return String();
    String text = "$$Reward$$: ";
    // The separator goes before every part but the first, so there is none at either end. An xp of
    // 50 and a score of 20 give "$$Reward$$: 50 $$XP$$ & 20 $$Score$$".
    for (int i = 0; i < parts.count(); ++i)
        text += (i > 0 ? " & " : "") + parts[size_t(i)];
    return text + "\n";
}

String QuestBase::getDescription(int playerLevel, const Time& now)
{
    // This test protects the helpers called further down: getDescriptionBody, getKillSentence,
    // getDescriptionSections and getRewardLine dereference definition without checking it again.
    if (!isValid() || !definition || (definition->NeedsMonsterType && !getGoalMonsterType(0)))
        return String();
    // getTitle takes this argument by non-const reference, so a named variable is needed. The
    // value -1 suppresses the prefix about the player being in the quest's level.
    int noPlayerLevel = -1;
    String text = getTitle(false, noPlayerLevel, true, false) + "\n\n";
    getLevelId();
    const String& t = getTextTemplate();
    // Without a template the description is just the title and its blank line; location, progress
    // and reward are left out as well.
    if (t.empty())
        return text;
    if (getType() == QuestType::Recruit) {
        const GameRules* rules = GameRules::instance();
        const LocSystem* loc = LocSystem::instance();
        // The rank ending directly follows the number, as "%d%s" shows, so that a language can
        // form an ordinal from recruitLevel. Without a LocSystem the bare number remains.
        text += LocSystem::buildKey(t, "%s %d%s %s", getNpcNameText(0).c_str(), recruitLevel,
                                    loc ? loc->getRankEnding(recruitLevel).c_str() : "",
                                    rules->getClassDisplayName(0, false).c_str());
        text += getKillSentence();
    } else {
        text += getDescriptionBody(t);
    }
    return text + "\n\n" + getDescriptionSections(playerLevel, now);
}
