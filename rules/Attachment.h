#pragma once
// Something fixed to an entity at a tag of its model: a model with its skin
// and scale, an item, or both; or a set of alternatives, one of which is
// drawn each time the attachment is used.

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"

class Attachment : public SimpleData {
public:
    Attachment() = default;
    ~Attachment() override = default;

    void load(DatabaseEntry* entry) override;

    // This record when it has no alternatives, else one of them drawn from
    // random stream 5. The alternative's own alternatives are not followed.
    Attachment* pickVariant();

    String ModelName;  // empty: no model
    String SkinName;
    String TagName;   // tag of the carrier's model
    String ItemName;  // entry name of an item that goes with it; empty: none
    float Scale = 1.0f;
    // Owned by the game rules; only attachments listed before this one.
    Array<Attachment*> randomAttachments;
};
