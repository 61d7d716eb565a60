#pragma once
// The byte stream of save files. Only the byte-level operations the file
// system needs exist so far; the typed plain and bit-packed forms build on them.

#include <cstdint>
#include <vector>

class PackedData {
public:
    void writeByte(uint8_t value) { bytes_.push_back(value); }
    void writeBytes(const void* data, int count);
    const uint8_t* getData() const { return bytes_.data(); }
    int size() const { return int(bytes_.size()); }
    void clear() { bytes_.clear(); }

private:
    std::vector<uint8_t> bytes_;
};
