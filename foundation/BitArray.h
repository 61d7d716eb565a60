#pragma once
// A growable array of bits. Out-of-range tests answer false and out-of-range
// sets are ignored, so an index taken from outside can never write past the end.
// The bits are kept in 64-bit words, bit i in word i / 64 at place i % 64, and
// a word's places past the end are always 0: a word can be read, counted or
// compared whole.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class BitArray {
public:
    static constexpr int wordBits = 64;

    BitArray() = default;
    explicit BitArray(int size, bool value = false) { resize(size, value); }

    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Only the bits added by growing take the value.
    void resize(int size, bool value = false);
    void clear()
    {
        words_.clear();
        size_ = 0;
    }

    bool test(int index) const
    {
        return index >= 0 && index < size_ && ((words_[std::size_t(index) / wordBits] >> (index % wordBits)) & 1u);
    }
    bool operator[](int index) const { return test(index); }
    void set(int index, bool value = true)
    {
        if (index < 0 || index >= size_)
            return;
        const uint64_t bit = uint64_t(1) << (index % wordBits);
        uint64_t& word = words_[std::size_t(index) / wordBits];
        word = value ? word | bit : word & ~bit;
    }
    void setAll(bool value);
    void pushBack(bool value)
    {
        resize(size_ + 1, false);
        set(size_ - 1, value);
    }

    // Word access: the words in order, the last one's places past the end 0.
    int wordCount() const { return int(words_.size()); }
    uint64_t word(int index) const { return index >= 0 && index < wordCount() ? words_[std::size_t(index)] : 0; }
    // Up to 64 bits from offset on, the bit at offset lowest; bits before 0
    // or past the end read 0. Any offset, on a word's edge or not.
    uint64_t getBits(int offset, int count) const;
    // How many bits of positions lo to hi (both included) are set; an empty
    // or outside range counts 0.
    int countSetIn(int lo, int hi) const;
    // The first set position at from or after it; size() when there is none.
    int findNextSet(int from) const;

    int countSet() const
    {
        int n = 0;
        for (uint64_t w : words_)
            n += std::popcount(w);
        return n;
    }
    bool any() const
    {
        for (uint64_t w : words_)
            if (w != 0)
                return true;
        return false;
    }

    bool operator==(const BitArray& other) const { return size_ == other.size_ && words_ == other.words_; }
    bool operator!=(const BitArray& other) const { return !(*this == other); }

private:
    static uint64_t lowBits(int count) { return count >= wordBits ? ~uint64_t(0) : (uint64_t(1) << count) - 1; }
    // Clears the last word's places past the end.
    void trimLastWord()
    {
        if (size_ % wordBits != 0)
            words_.back() &= lowBits(size_ % wordBits);
    }

    std::vector<uint64_t> words_;
    int size_ = 0;
};

inline void BitArray::resize(int size, bool value)
{
    const int newSize = size > 0 ? size : 0;
    const int oldSize = size_;
    words_.resize((std::size_t(newSize) + wordBits - 1) / wordBits, value ? ~uint64_t(0) : 0);
    size_ = newSize;
    // The old last word's places past its end were 0: they are the new bits there.
    if (value && newSize > oldSize && oldSize % wordBits != 0)
        words_[std::size_t(oldSize) / wordBits] |= ~lowBits(oldSize % wordBits);
    if (!words_.empty())
        trimLastWord();
}

inline void BitArray::setAll(bool value)
{
    for (uint64_t& w : words_)
        w = value ? ~uint64_t(0) : 0;
    if (!words_.empty())
        trimLastWord();
}

inline uint64_t BitArray::getBits(int offset, int count) const
{
    if (count <= 0)
        return 0;
    if (count > wordBits)
        count = wordBits;
    if (offset < 0) {
        // The places before 0 read 0: the bits from 0 on sit higher up.
        const int64_t skip = -int64_t(offset);
        if (skip >= count)
            return 0;
        return getBits(0, count - int(skip)) << skip;
    }
    if (offset >= size_)
        return 0;
    const int first = offset / wordBits;
    const int shift = offset % wordBits;
    uint64_t bits = words_[std::size_t(first)] >> shift;
    if (shift != 0 && first + 1 < wordCount())
        bits |= words_[std::size_t(first) + 1] << (wordBits - shift);
    return bits & lowBits(count);
}

inline int BitArray::countSetIn(int lo, int hi) const
{
    if (lo < 0)
        lo = 0;
    if (hi >= size_)
        hi = size_ - 1;
    if (lo > hi)
        return 0;
    const int firstWord = lo / wordBits;
    const int lastWord = hi / wordBits;
    const uint64_t headMask = ~lowBits(lo % wordBits);
    const uint64_t tailMask = lowBits(hi % wordBits + 1);
    if (firstWord == lastWord)
        return std::popcount(words_[std::size_t(firstWord)] & headMask & tailMask);
    int n = std::popcount(words_[std::size_t(firstWord)] & headMask);
    for (int w = firstWord + 1; w < lastWord; ++w)
        n += std::popcount(words_[std::size_t(w)]);
    return n + std::popcount(words_[std::size_t(lastWord)] & tailMask);
}

inline int BitArray::findNextSet(int from) const
{
    if (from < 0)
        from = 0;
    if (from >= size_)
        return size_;
    int w = from / wordBits;
    uint64_t bits = words_[std::size_t(w)] & ~lowBits(from % wordBits);
    while (bits == 0) {
        if (++w == wordCount())
            return size_;
        bits = words_[std::size_t(w)];
    }
    return w * wordBits + std::countr_zero(bits);
}
