// The quests the starter world can offer.

// Kill a number of one monster kind on a level of the world; the town's
// warmaster announces it and takes it back.
QuestKillMonsters
{
    Type Quest
    QuestType KillMonsters
    MinCount 3
    MaxCount 6
    DungeonCountMult 1
    XpMinRewardPerMonster 20
    XpMaxRewardPerMonster 30
    MoneyRewardMinMultiplier 1
    MoneyRewardMaxMultiplier 2
    HasWorldLevel 1
    NeedsMonsterType 1
    Announce 1
    AnnounceText QuestKillMonstersAnnounce
    TitleText QuestKillMonstersTitle
    Text QuestKillMonstersText
    ReturnForReward 1
    ReturnNpcType Warmaster
    // The NpcType keys report an empty name, so each is given.
    NpcReward None
    NeedNpcType None
    RandomQuestChance 1
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}

// Clear a level of the world of its monsters.
QuestClearLevel
{
    Type Quest
    QuestType ClearLevel
    MinCount 8
    MaxCount 12
    XpMinRewardPerMonster 10
    XpMaxRewardPerMonster 15
    MoneyRewardMinMultiplier 0.5
    MoneyRewardMaxMultiplier 1
    HasWorldLevel 1
    AboveGroundOnly 1
    Announce 1
    AnnounceText QuestClearLevelAnnounce
    TitleText QuestClearLevelTitle
    Text QuestClearLevelText
    ReturnForReward 1
    ReturnNpcType Warmaster
    // The NpcType keys report an empty name, so each is given.
    NpcReward None
    NeedNpcType None
    RandomQuestChance 0.5
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}

// Find a level of the world and come back.
QuestScoutLocation
{
    Type Quest
    QuestType ScoutLocation
    XpMinRewardPerMonster 40
    XpMaxRewardPerMonster 60
    MoneyRewardMinMultiplier 1
    MoneyRewardMaxMultiplier 2
    HasWorldLevel 1
    Announce 1
    AnnounceText QuestScoutLocationAnnounce
    TitleText QuestScoutLocationTitle
    Text QuestScoutLocationText
    ReturnForReward 1
    ReturnNpcType Warmaster
    // The NpcType keys report an empty name, so each is given.
    NpcReward None
    NeedNpcType None
    RandomQuestChance 0.5
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}

// A would-be recruit waits at the town's recruit place for a covenant to
// prove itself: the player who takes the quest from the recruit kills a few
// monsters of one kind and comes back to it before it gives up and leaves.
// The computer-run covenants may take the recruit first.
QuestRecruit
{
    Type Quest
    QuestType Recruit
    MinCount 2
    MaxCount 4
    DungeonCountMult 1
    MinLevelChange -1
    MaxLevelChange 1
    XpMinRewardPerMonster 10
    XpMaxRewardPerMonster 15
    HasWorldLevel 1
    NeedsMonsterType 1
    MaxTime 1800
    ShowTime 1
    Announce 1
    AnnounceText QuestRecruitAnnounce
    TitleText QuestRecruitTitle
    Text QuestRecruitText
    ReturnForReward 1
    // The recruit itself offers the quest and takes it back.
    ReturnNpcType OneShot
    NpcReward None
    NeedNpcType None
    RandomQuestChance 0.25
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}

// ---------------------------------------------------------------------------
// The tutorial: the tutor offers each quest to a character new to the game and
// takes it back. A weapon in hand first, then a word with the three people of
// the town who give out work; handing in the second ends the tutorial.

QuestTutorialEquipWeapon
{
    Type Quest
    QuestType TutorialEquipWeapon
    TitleText QuestTutorialEquipWeaponTitle
    Text QuestTutorialEquipWeaponText
    SolveText QuestTutorialEquipWeaponSolved
    ReturnForReward 1
    ReturnNpcType Tutor
    NpcReward None
    NeedNpcType None
    Optional 1
    RandomQuestChance 0
    NextQuest QuestTutorialTalkToQuestGivers
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}

QuestTutorialTalkToQuestGivers
{
    Type Quest
    QuestType TutorialTalkToQuestGivers
    TitleText QuestTutorialTalkToQuestGiversTitle
    Text QuestTutorialTalkToQuestGiversText
    ReturnForReward 1
    ReturnNpcType Tutor
    NpcReward None
    NeedNpcType None
    Optional 1
    RandomQuestChance 0
    TutorialEnd 1
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}
