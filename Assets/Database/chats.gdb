// What the townsfolk of Quellmoor say to a player. Ordinary talk has the
// dialog type Normal; other types answer events the town talks about. Lines
// of a chat that is not Dynamic are translation keys that take the listener's
// name, the speaker's name and the town's name as ##1##, ##2## and ##3##;
// the lines of a Dynamic chat are shown as they are.

NpcChatGreetingNewcomer
{
    Type NpcChat
    DialogType Normal
    MinLevel 1
    MaxLevel 10
    MinReputationLevel 0
    MaxReputationLevel 100
    DynamicChance 0
    DynamicTimeLimit 0
    ChanceEachChat 1
    ChatText NpcChatNewcomer1
    ChatText NpcChatNewcomer2
    ChatText NpcChatNewcomer3
    Dynamic 0
}

NpcChatGreetingSeasoned
{
    Type NpcChat
    DialogType Normal
    MinLevel 11
    MaxLevel 100
    MinReputationLevel 0
    MaxReputationLevel 100
    DynamicChance 0
    DynamicTimeLimit 0
    ChanceEachChat 1
    ChatText NpcChatSeasoned1
    ChatText NpcChatSeasoned2
    Dynamic 0
}

NpcChatGreetingRespected
{
    Type NpcChat
    DialogType Normal
    MinLevel 1
    MaxLevel 100
    MinReputationLevel 3
    MaxReputationLevel 100
    DynamicChance 0
    DynamicTimeLimit 0
    ChanceEachChat 2
    ChatText NpcChatRespected1
    ChatText NpcChatRespected2
    Dynamic 0
}

NpcChatMoorLore
{
    Type NpcChat
    DialogType Normal
    MinLevel 1
    MaxLevel 100
    MinReputationLevel 0
    MaxReputationLevel 100
    DynamicChance 0
    DynamicTimeLimit 0
    ChanceEachChat 0.5
    ChatText "$$NpcChatMoorLore1$$"
    ChatText "$$NpcChatMoorLore2$$"
    Dynamic 1
}

NpcChatRainRemark
{
    Type NpcChat
    DialogType Rain
    MinLevel 1
    MaxLevel 100
    MinReputationLevel 0
    MaxReputationLevel 100
    DynamicChance 0.5
    DynamicTimeLimit 120
    ChanceEachChat 1
    ChatText NpcChatRain1
    ChatText NpcChatRain2
    Dynamic 0
}

NpcChatPlayerDeathRemark
{
    Type NpcChat
    DialogType PlayerDeath
    MinLevel 1
    MaxLevel 100
    MinReputationLevel 0
    MaxReputationLevel 100
    DynamicChance 0.75
    DynamicTimeLimit 300
    ChanceEachChat 1
    ChatText NpcChatPlayerDeath1
    ChatText NpcChatPlayerDeath2
    Dynamic 0
}
