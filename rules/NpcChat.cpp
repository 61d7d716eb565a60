#include "rules/NpcChat.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"

void NpcChat::load(DatabaseEntry* entry)
{
    dialogType_ = entry ? entry->getString("DialogType") : String();
    dialogTypeHash_ = nameHash(dialogType_);
    normal_ = dialogType_.compareNoCase("Normal") == 0;
    minLevel_ = getFloat("MinLevel");
    maxLevel_ = getFloat("MaxLevel");
    minReputationLevel_ = getFloat("MinReputationLevel");
    maxReputationLevel_ = getFloat("MaxReputationLevel");
    dynamicChance_ = getFloat("DynamicChance");
    dynamicTimeLimit_ = getFloat("DynamicTimeLimit");
    chanceEachChat_ = getFloat("ChanceEachChat");
    chatText_.clear();
    if (entry)
        entry->getValues("ChatText", chatText_);
    dynamic_ = getBool("Dynamic");
}

bool NpcChat::matches(bool normalOnly, const String& name, uint32_t hash, int level, int reputation) const
{
    if (normalOnly) {
        if (!normal_)
            return false;
    } else if (dialogTypeHash_ != hash || dialogType_.compareNoCase(name) != 0) {
        return false;
    }
    const float listenerLevel = float(level);
    const float listenerReputation = float(reputation);
    return minLevel_ <= listenerLevel && listenerLevel <= maxLevel_ && minReputationLevel_ <= listenerReputation &&
           listenerReputation <= maxReputationLevel_;
}

float NpcChat::getChatWeight() const
{
    return float(chatText_.count()) * chanceEachChat_;
}

void NpcChat::getRandomLine(String& out) const
{
    const int index = Random::getInt(chatText_.count());
    out = index >= 0 ? chatText_[size_t(index)] : String();
}

NpcChat* NpcChat::chooseChat(const Array<NpcChat*>& chats, bool normalOnly, const String& name, uint32_t hash,
                             int level, int reputation)
{
    // Only positive weights take part: a negative ChanceEachChat in the data
    // must not cancel out another chat's share.
    auto weightOf = [&](const NpcChat* chat) {
        if (!chat || !chat->matches(normalOnly, name, hash, level, reputation))
            return 0.0f;
        const float weight = chat->getChatWeight();
        return weight > 0.0f ? weight : 0.0f;
    };

    float total = 0.0f;
    for (const NpcChat* chat : chats)
        total += weightOf(chat);
    if (!(total > 0.0f))
        return nullptr;

    const float r = Random::getFloat(total);
    float sum = 0.0f;
    NpcChat* lastWeighted = nullptr;
    for (NpcChat* chat : chats) {
        const float weight = weightOf(chat);
        if (weight <= 0.0f)
            continue;
        lastWeighted = chat;
        sum += weight;
        if (sum > r)
            return chat;
    }
    // Rounding may leave the running sum a hair short of r.
    return lastWeighted;
}

void DynamicNpcChat::setListener(SafeClass* entity)
{
    listener = entity;
    noListener = entity == nullptr;
}

bool DynamicNpcChat::canBeSaidBy(const SafeClass* listenerEntity, NpcType speakerNpcType,
                                 const String& speakerName) const
{
    if (!noListener && listener.get() != listenerEntity)
        return false;
    if (npcType != speakerNpcType)
        return false;
    return text.find(speakerName) == -1;
}
