/*
 * Handles what slots do whatever their content is: dropping a carried slot on the entity under the
 * pointer, and raising a use hint when the content turns ready. The slot_shared helpers look the
 * client's singletons up on every call and fall back to null, white or doing nothing when one is
 * absent.
 */
#include "ui/UISlotBase.h"

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "ui/UISlotShared.h"
#include "ui/UISystem.h"

namespace {

// A number no mouse button has: presses reach clicked() directly.
constexpr int slotClickButton = 6;

}  // namespace

UISlotBase::UISlotBase()
{
    canClick_ = true;
    clickButton_ = slotClickButton;
}

// The drop comes first, while the slot is still held; the carry then ends whatever dropOnTarget
// returned. The target may be null.
void UISlotBase::dropHeld()
{
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    dropOnTarget(client ? client->getHoverEntity() : nullptr);
    if (UISystem* ui = UISystem::instance())
        ui->clearHeldWidget(nullptr);
}

// Being unready arms the hint. The flag starts out true, so content that is ready from the
// beginning raises no hint until it has been unready once.
void UISlotBase::updateUseHint(bool ready)
{
    if (!ready) {
        useHintRaised = false;
        return;
    }
    if (useHintRaised)
        return;
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    if (PlayerClient* player = client ? client->getPlayer() : nullptr)
        player->addUseHint(this);
    useHintRaised = true;
}

// ---------------------------------------------------------------- what every slot asks

namespace slot_shared {

PlayerClient* player()
{
    return localPlayer();
}

void queue(const String& line)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->queueCommand(line);
}

void playGameSound(int index)
{
    GameClient* game = GameClient::instance();
    const PlayerClient* p = player();
    if (game && p)
        game->playGameSound(index, p->entityNumber, 0);
}

const Shader* namedTexture(int kind)
{
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    // The cast gives null for a resource that is not a Shader.
    return graphics ? dynamic_cast<const Shader*>(graphics->getNamedTexture(kind).getResource()) : nullptr;
}

const Color& namedColor(ColorType type)
{
    static const Color white(1.0f, 1.0f, 1.0f);
    const ColorSystem* colors = ColorSystem::instance();
    return colors ? colors->getColor(type) : white;
}

}  // namespace slot_shared
