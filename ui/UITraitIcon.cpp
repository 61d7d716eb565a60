/*
 * Shows the picture and tooltip of one trait of another covenant. The frame update and the tooltip
 * both go through getTrait, which looks the covenant up anew at each call, so no pointer to a
 * trait is kept between frames.
 */
#include "ui/UITraitIcon.h"

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "rules/CovenantTrait.h"

const CovenantTrait* UICovenantTraitIcon::getTrait() const
{
    if (traitIndex_ == -1 || getCovenantIndex() < 0)
        return nullptr;
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerCovenantClient* own = front ? front->getPlayerCovenant() : nullptr;
    if (own && own->index == getCovenantIndex())
        return nullptr;
    GameClient* game = GameClient::instance();
    const CovenantClient* covenant = game ? game->getCovenant(getCovenantIndex(), false) : nullptr;
    return covenant ? covenant->getTrait(traitIndex_) : nullptr;
}

void UICovenantTraitIcon::update(float seconds)
{
    (void)seconds;
    const CovenantTrait* trait = getTrait();
    // Without a trait the name is empty, so a picture shown for an earlier covenant is replaced
    // too.
    const String name = trait ? trait->TextureName : String();
    if (name != getTexture().getName())
        setTexture(name);
}

String UICovenantTraitIcon::getTraitText(const CovenantTrait& trait)
{
    // A trait named Brave without a description gives just Brave, with no empty second line.
    return trait.Desc.empty() ? trait.Name : String(trait.Name + "\n" + trait.Desc);
}

bool UICovenantTraitIcon::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    (void)x, (void)y, (void)secondText;
    const CovenantTrait* trait = getTrait();
    if (!trait)
        return false;
    text = getTraitText(*trait);
    return true;
}
