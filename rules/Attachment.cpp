/*
 * Loads an attachment record through a table that ties each database key to a member, and chooses
 * which record to use when alternatives are listed.
 */
#include "rules/Attachment.h"

#include "foundation/Random.h"
#include "rules/KeyTable.h"

namespace {

// Random attachments draw from this stream.
constexpr int attachmentStream = 5;

using Row = KeyRow<Attachment>;

// Alternatives resolve only against attachments listed before this one.
const std::array attachmentRows{
    Row("ModelName", &Attachment::ModelName), Row("SkinName", &Attachment::SkinName),
    Row("TagName", &Attachment::TagName),     Row("ItemName", &Attachment::ItemName),
    Row("Scale", &Attachment::Scale),         Row("RandomAttachment", &Attachment::randomAttachments),
};

}  // namespace

void Attachment::load(DatabaseEntry* entry)
{
    readKeyTable(*this, entry ? *entry : key_table::emptyEntry(), attachmentRows);
}

Attachment* Attachment::pickVariant()
{
    // An empty list has to end here, as there would be no index to draw from it.
    if (randomAttachments.empty())
        return this;
    return randomAttachments[size_t(Random::getInt(randomAttachments.count(), attachmentStream))];
}
