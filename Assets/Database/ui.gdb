// The interface's settings and its help topics. Positions are in the
// 640 by 480 interface space.

UISystem
{
    CenterTextPosition "320 150"
    RelationChangeTextPosition "320 180"
    // The message log's newest line, left, just above the bottom bar.
    EventsTextPosition "10 404"
    FullUseSlotsOffset "0 -40"
    HelpTopicBasePosition "320 20"
    HelpTopicButtonOffset 40
    HelpTopicButtonSize 32
    MiniMapMaskPosition "512 8"
    MiniMapMaskSize "120 120"
    MinRelationForColoring 20
    MaxRelationForColoring 80
    WorldMapKeyPosition "24 40"
    WorldMapKeyLineSpace 18
    WorldMapKeyMarkerSize 12
    WorldMapKeyTextOffset 16
    WorldMapKeyFontName small
    ScrollbarUp Textures/UI/scrollbar_downarrow.tga
    ScrollbarDown Textures/UI/scrollbar_downarrow.tga
    ScrollbarLeft Textures/UI/scrollbar_downarrow.tga
    ScrollbarRight Textures/UI/scrollbar_downarrow.tga
    ScrollbarBar Textures/UI/slider_notch.tga
    ScrollbarBackground Textures/UI/slider_bar.tga
    ScrollbarBarHoriz Textures/UI/slider_notch.tga
    ScrollbarBackgroundHoriz Textures/UI/slider_bar.tga
    DefaultHoverColor Yellow
    DefaultSelectedColor Orange
    MinBusyFrames 3
    GameMenu GameHud
    GameMenu PlayerTrade
    MouseFirstRepeatTime 0.5
    MouseOtherRepeatTime 0.1
    RelationsCenter "320 195"
    RelationsRadius 125
    SideStackStart "440 400"
    SideStackSpace "8 8"
    SpaceBetweenTextLines 2
    RelationPicturePos "40 40"
    RelationNamePos "110 52"
    ShowItemRarityOutlines 1
    EventTextOnTopOfUI 0
    LoadingScreenScale 1
}

HelpTopics
{
    HelpTopic Welcome
    StartHelpTopic Welcome
    QuickTip "$$QuickTipHotKeys$$"
}

// ---------------------------------------------------------------------------
// Awards. Each is earned once any character played on this machine reaches
// its mark; the hall of records' "Awards" screen shows them.

UnlockFirstBlood
{
    Type Unlock
    UnlockName AwardFirstBlood
    UnlockDesc AwardFirstBloodDesc
    StatName Kills
    StatValue 1
    StatCompareFunction ">="
}
UnlockSeasoned
{
    Type Unlock
    UnlockName AwardSeasoned
    UnlockDesc AwardSeasonedDesc
    StatName Level
    StatNormal 1
    StatValue 5
    StatCompareFunction ">="
}
UnlockHoarder
{
    Type Unlock
    UnlockName AwardHoarder
    UnlockDesc AwardHoarderDesc
    StatName Money
    StatNormal 1
    StatValue 10000
    StatCompareFunction ">="
}
