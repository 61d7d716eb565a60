// The client's quest replica and what it asks of the client's world.

#include "client/QuestClient.h"

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/PackedData.h"
#include "items/Money.h"
#include "quests/QuestDefinition.h"
#include "render/GraphicsSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "world/WorldQuestGame.h"

namespace {

// The levels come from the client's copy of the world (none until it is
// built); the money text is the client's.
class ClientQuestGame : public WorldQuestGame {
public:
    String formatMoney(int amount) const override { return ::formatMoney(amount, false); }
};

constexpr int questCompleteSound = 2;
constexpr int questFailedSound = 3;

// Every quest announcement: centred in the interface space for five seconds.
void showQuestEvent(const String& text)
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->addTextEvent(text, 320.0f, 200.0f, 5.0f, 1, 1, false);
}

void playQuestSound(int index)
{
    if (GameClient* game = GameClient::instance())
        game->playGameSound(index, -1, -1);
}

}  // namespace

void QuestClient::reset()
{
    announced = false;
    lastProgress = -1;
}

void QuestClient::start(bool, QuestBase*, Entity*, Entity*)
{
    lastProgress = count;
}

QuestGame* QuestClient::getGame() const
{
    static ClientQuestGame game;
    return GameClient::instance() ? &game : nullptr;
}

int QuestClient::getNpcCount() const
{
    const GameClient* game = GameClient::instance();
    return game ? game->getNpcNames().count() : 0;
}

String QuestClient::getNpcName(int index) const
{
    const GameClient* game = GameClient::instance();
    if (!game || index < 0 || index >= game->getNpcNames().count())
        return String();
    return game->getNpcNames()[size_t(index)];
}

NpcType QuestClient::getNpcType(int index) const
{
    const GameClient* game = GameClient::instance();
    if (!game || index < 0 || index >= game->getNpcTypes().count())
        return NpcType::None;
    const int value = game->getNpcTypes()[size_t(index)];
    return value >= 0 && value < npcTypeCount ? NpcType(value) : NpcType::None;
}

bool QuestClient::readSlot(PackedData& stream, int slot)
{
    read(stream, true, false, 0);
    if (stream.hasReadError())
        return false;
    id = slot;
    return true;
}

void QuestClient::forget()
{
    // What clear leaves, the record and its definition set again.
    clear();
    type = 0;
    id = 0;
    cost = 0;
    npcNameSeed = secondNpcNameSeed = 0;
    startTime = Time();
    deadline = Time();
}

// ---------------------------------------------------------------- the frame step

void QuestClient::keepAnnouncementsOf(const QuestClient& previous)
{
    if (previous.definition != definition || previous.level != level || previous.seed != seed)
        return;
    announced = previous.announced;
    lastProgress = previous.lastProgress;
}

bool QuestClient::isAboutTownPerson() const
{
    const QuestType kind = getType();
    return kind == QuestType::DeadlyPoison || kind == QuestType::Petrify || kind == QuestType::Kidnapping ||
           kind == QuestType::Illness;
}

int QuestClient::getShownProgress() const
{
    if (getType() == QuestType::MonsterQuest && !goals.empty())
        return goals[0].count;
    return count;
}

// The tutorial of the quick-use slots is done once the player has put a skill
// of its own (not the default in slot 0) and something else into them.
bool QuestClient::finishesTutorial() const
{
    PlayerClient* player = localPlayer();
    if (!player)
        return false;
    int skills = 0;
    int others = 0;
    for (int slot = 0; slot < player->getNumUseSlots(); ++slot) {
        int kind = 2, a = -1, b = -1, c = -1;
        player->getUseSlotInfo(slot, kind, a, b, c);
        if (kind == 1 && !(slot == 0 && a == 0 && b == 0))
            ++skills;
        else if (kind == 0)
            ++others;
    }
    return skills > 0 && others > 0;
}

void QuestClient::update()
{
    if (!isValid())
        return;
    // A quest about one of the town's people read before the client knew them
    // draws its person again, as the server did; without one it waits.
    if (isAboutTownPerson()) {
        if (getNpcName(subjectIndex).empty())
            initialise(true);
        if (getNpcName(subjectIndex).empty())
            return;
    }
    if (getType() == QuestType::TutorialUseSlot && !isComplete() && finishesTutorial()) {
        complete();
        if (ClientFrontEnd* front = ClientFrontEnd::instance())
            front->queueCommand(formatString("completeQuest %d", id));
    }
    if (isComplete() && !announced)
        announceCompleted();
    else if (failed && !announced)
        announceFailed();
    // Only a running quest shows its progress: an ended one was announced above.
    const int progress = getShownProgress();
    if (progress != lastProgress && !isComplete() && !failed) {
        showQuestEvent(getProgressText(false));
        lastProgress = progress;
    }
}

void QuestClient::announceCompleted()
{
    showQuestEvent("$$AnnounceQuestCompleted$$");
    playQuestSound(questCompleteSound);
    announced = true;
}

void QuestClient::announceFailed()
{
    int noLevel = -1;
    const String title = getTitle(false, noLevel, false, false);
    showQuestEvent(title + (obsolete ? " $$AnnounceQuestObsolete$$" : " $$AnnounceQuestFailed$$"));
    playQuestSound(questFailedSound);
    announced = true;
}
