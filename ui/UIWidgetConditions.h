#pragma once
// The names of the widget conditions, in value order. Each name is spelled
// once here; the enumeration, its name table and the table of tests
// (UIWidgetConditions.cpp) are all made from this list, so a value, its name
// and its test cannot drift apart.

// The names stand in rows, as the table gives them.
// clang-format off
#define QUELLMOOR_UI_CONDITIONS(X)                                                                                    \
    X(None) X(AttributePoints) X(SkillPoints) X(UserPoints) X(CovenantPoints) X(QuestNotice)                         \
    X(ParentWidgetSelected) X(ParentWidgetVisible) X(AtWar) X(OutstandingDiplomacyRequest) X(BeingRaided)            \
    X(BeingRaidedOrAttacked) X(FriendBeingRaided) X(Raiding) X(TextMatchesUserVar) X(StatMaxed) X(BaseStatAtMin)     \
    X(ImportantCovenant) X(ChampionMonster) X(EliteMonster) X(UniqueMonster) X(LegendMonster) X(BossMonster)         \
    X(SubmenuSelected) X(UserVarSet) X(UserVarNotSet) X(UserVarHasValue) X(UserVarDeleteVerification)                \
    X(NormalVendor) X(VendorCanRepairItems) X(GuardVendor) X(Gambler) X(LowHealth) X(LowMana) X(NearLevelUp)         \
    X(HasQuestAvailable) X(TutorialQuest) X(EntityValid) X(ClientValid) X(MultiplayerClientValid) X(EntityDead)      \
    X(EntityHasHealth) X(EntityHasPower) X(ValidSelectedQuest) X(CanSkipSelectedPlayerQuest) X(CanSkipSelectedQuest) \
    X(ValidTimedEvent) X(CanResumeGame) X(CanPlayChampion) X(CanPlayElite) X(CanPlayLegendary)                       \
    X(TownBeingAttacked) X(TownBeingSieged) X(TimedQuest) X(LostGame) X(WonGame) X(ConfirmWin) X(ShowTreaties)       \
    X(ShowTradeRoutes) X(MiniMapOn) X(GateMapOn) X(ExtraTextEvents) X(ItemSet1) X(ItemSet2) X(AlwaysTrue)            \
    X(NothingEquipped) X(BelowDifficultyMinLevel) X(OutOfDifficultyRange) X(PotentialRecruit) X(PlayerWarrior)       \
    X(PlayerRogue) X(PlayerPriest) X(PlayerMage) X(CanReturnToGame) X(Hardcore) X(CanResurrect) X(CanPlayHardcore)   \
    X(Cursed) X(CanPlayCursed) X(LonerChallenge) X(CanPlayLonerChallenge) X(HasTeleportStone) X(UserLoaded)          \
    X(Unlocked) X(UserVarMatchesDefault) X(ValidDatabaseEntry) X(BestTrophyBronze) X(BestTrophySilver)               \
    X(BestTrophyGold) X(ScoreTrophyBronze) X(ScoreTrophySilver) X(ScoreTrophyGold) X(LivesLeft)                      \
    X(ClassWonAdventure) X(TutorialRecommended) X(NewBeastiaryUnlocked) X(NewAwardUnlocked)                          \
    X(NewSuperSecretUnlocked) X(SpecificUnlockUnlocked) X(ValidQuest0) X(ValidQuest1) X(ValidQuest2) X(ValidQuest3)  \
    X(ValidQuest4) X(ValidQuest5) X(IsWindows) X(IsMac) X(AdventureTimed) X(MultiLanguageSupport)                    \
    X(HaveUserAdventureSave) X(HasStoryVoice) X(IsMultiplayer) X(IsMultiplayerServer) X(IsServer)                    \
    X(IsMultiplayerClient) X(IsMultiplayerClientOnly) X(MultiplayerUIPath) X(NewWorldUIPath)                         \
    X(CanGetMoreInternetServers) X(CanSearchForServer) X(NoServersFound) X(ItemAlmostBroken) X(ItemBroken)           \
    X(HasQuestAnswer0) X(HasQuestAnswer1) X(HasQuestAnswer2) X(HasQuestAnswer3) X(EditorFullLevelMode)               \
    X(FoodSupplyLow) X(DrinkSupplyLow) X(ItemSupplyLow) X(ParentSkillIsPassive) X(StayStill) X(FullUseSlots)         \
    X(NewCharacter) X(TradeFinalized) X(TradeFinalizedOtherSide) X(HasTradeWait) X(RequestingTrade)                  \
    X(WeaponEquipped) X(AggressivePets) X(DefensivePets) X(ShowingItems) X(CanFight) X(HasInventory)                 \
    X(IsWarmaster) X(TargetIsOtherPlayer) X(TradeRequested)
// clang-format on
