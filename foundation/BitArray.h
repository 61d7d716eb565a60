#pragma once
// A growable array of bits. Out-of-range tests answer false and out-of-range
// sets are ignored, so an index taken from outside can never write past the end.

#include <cstddef>
#include <vector>

class BitArray {
public:
    BitArray() = default;
    explicit BitArray(int size, bool value = false) { resize(size, value); }

    int size() const { return int(bits_.size()); }
    bool empty() const { return bits_.empty(); }
    // Only the bits added by growing take the value.
    void resize(int size, bool value = false) { bits_.resize(size > 0 ? std::size_t(size) : 0, value); }
    void clear() { bits_.clear(); }

    bool test(int index) const { return index >= 0 && index < size() && bits_[std::size_t(index)]; }
    bool operator[](int index) const { return test(index); }
    void set(int index, bool value = true)
    {
        if (index >= 0 && index < size())
            bits_[std::size_t(index)] = value;
    }
    void setAll(bool value) { bits_.assign(bits_.size(), value); }
    void pushBack(bool value) { bits_.push_back(value); }

    int countSet() const
    {
        int n = 0;
        for (bool b : bits_)
            n += b ? 1 : 0;
        return n;
    }
    bool any() const
    {
        for (bool b : bits_)
            if (b)
                return true;
        return false;
    }

    bool operator==(const BitArray& other) const { return bits_ == other.bits_; }
    bool operator!=(const BitArray& other) const { return !(*this == other); }

private:
    std::vector<bool> bits_;
};
