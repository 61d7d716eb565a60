#include "foundation/PackedData.h"

void PackedData::writeBytes(const void* data, int count)
{
    if (!data || count <= 0)
        return;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}
