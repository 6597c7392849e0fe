#pragma once

// Byte classes in 64-bit words, for the paths built without vector
// instructions. Eight bytes at a time: each test gives 0x80 (or, for digits,
// a byte that is not 0) in the bytes of its class, and `byte_bits` turns
// such a mask into one bit per byte. Sixty-four at a time: `planes_of`
// transposes a window into eight bit planes, over which any class is a few
// operations on whole words.

#include <bit>
#include <cstdint>
#include <cstring>

namespace estados::word_class {

constexpr std::uint64_t every_byte(unsigned char byte) { return std::uint64_t{0x0101010101010101} * byte; }

/// The 8 bytes at `p`, the first in the lowest byte.
inline std::uint64_t load_word(const char* p)
{
    static_assert(std::endian::native == std::endian::little, "the word classes read bytes little-endian");
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

/// 0x80 in each byte of `bytes` that is 0, and 0 in the others; exact for
/// every byte, since no addition carries from one byte into the next.
inline std::uint64_t zero_bytes(std::uint64_t bytes)
{
    constexpr std::uint64_t low_seven = every_byte(0x7F);
    return ~(((bytes & low_seven) + low_seven) | bytes) & every_byte(0x80);
}

/// 0x80 in each byte of `bytes` equal to `c`.
inline std::uint64_t equal_bytes(std::uint64_t bytes, char c)
{
    return zero_bytes(bytes ^ every_byte(static_cast<unsigned char>(c)));
}

/// 0 in each byte of `bytes` that is a decimal digit, not 0 in the others:
/// digits become 0 to 9 against '0', which leave the high half empty and do
/// not carry into bit 4 when 6 is added to the low half.
inline std::uint64_t non_digit_bytes(std::uint64_t bytes)
{
    const std::uint64_t from_zero = bytes ^ every_byte('0');
    return (from_zero & every_byte(0xF0)) | (((from_zero & every_byte(0x0F)) + every_byte(0x06)) & every_byte(0x10));
}

/// 0x80 in each byte of `bytes` that is a decimal digit.
inline std::uint64_t digit_bytes(std::uint64_t bytes) { return zero_bytes(non_digit_bytes(bytes)); }

/// One bit per byte, the first byte in the lowest bit, from a mask of 0x80 in
/// bytes: the multiplication moves each byte's bit into the top byte, where
/// no two of them meet and nothing below carries into it.
inline std::uint64_t byte_bits(std::uint64_t tops) { return ((tops >> 7) * 0x0102040810204080) >> 56; }

/// Exchanges the parts of `low` and `high` that lie across the diagonal of
/// their matrix: the upper `width` bits of every block of 2 `width` in `low`
/// with the lower ones in `high`. With a width of 8, 16 and 32 between the
/// right words, this transposes eight words as an 8 by 8 matrix of bytes;
/// with 1, 2 and 4, every byte of eight words as an 8 by 8 matrix of bits.
template <unsigned width>
inline void exchange_parts(std::uint64_t& low, std::uint64_t& high)
{
    constexpr std::uint64_t mask = width == 1    ? 0x5555555555555555
                                   : width == 2  ? 0x3333333333333333
                                   : width == 4  ? 0x0F0F0F0F0F0F0F0F
                                   : width == 8  ? 0x00FF00FF00FF00FF
                                   : width == 16 ? 0x0000FFFF0000FFFF
                                                 : 0x00000000FFFFFFFF;
    const std::uint64_t t = ((low >> width) ^ high) & mask;
    high ^= t;
    low ^= t << width;
}

/// The three exchanges that transpose eight words by blocks of `width` bits
/// within every run of eight blocks: block j of a run in word k goes to block
/// k of the same run in word j.
template <unsigned width>
inline void transpose_blocks(std::uint64_t (&t)[8])
{
    for (unsigned k = 0; k < 8; k += 2)
        exchange_parts<width>(t[k], t[k + 1]);
    exchange_parts<2 * width>(t[0], t[2]);
    exchange_parts<2 * width>(t[1], t[3]);
    exchange_parts<2 * width>(t[4], t[6]);
    exchange_parts<2 * width>(t[5], t[7]);
    for (unsigned k = 0; k < 4; ++k)
        exchange_parts<4 * width>(t[k], t[k + 4]);
}

/// The 64 bytes of a window as eight bit planes: bit k of `bit[j]` is bit j
/// of byte k. Any class of bytes is then a few operations on whole planes,
/// for all 64 bytes at once, where testing each class in each word would
/// cost as much again for every class.
struct byte_planes {
    std::uint64_t bit[8];

    /// The bytes whose bits under `care` are those of `pattern`: one class
    /// of bytes that differ only in the other bits. Taken from the top bit
    /// down, so that the classes of one call site share the tests of their
    /// common high bits.
    constexpr std::uint64_t matching(char pattern, unsigned char care) const
    {
        const auto byte = static_cast<unsigned char>(pattern);
        std::uint64_t found = ~std::uint64_t{0};
        for (unsigned j = 8; j-- > 0;)
            if ((care >> j & 1) != 0)
                found &= (byte >> j & 1) != 0 ? bit[j] : ~bit[j];
        return found;
    }

    /// The bytes equal to `c`.
    constexpr std::uint64_t equal(char c) const { return matching(c, 0xFF); }

    /// The decimal digits: 0x30 to 0x37, 0x38 and 0x39.
    constexpr std::uint64_t digits() const
    {
        return ~bit[7] & ~bit[6] & bit[5] & bit[4] & (~bit[3] | (~bit[2] & ~bit[1]));
    }
};

/// The bit planes of the 64 bytes at `p`: the eight words transposed as a
/// matrix of bytes, so that word j gathers byte j of every word, then each
/// byte of those as a matrix of bits across the words, so that bit j of
/// every byte lands in word j. Every step exchanges bits between two words,
/// which costs half of what a transposition within one word would.
inline byte_planes planes_of(const char* p)
{
    byte_planes planes;
    for (unsigned k = 0; k < 8; ++k)
        planes.bit[k] = load_word(p + 8 * k);
    transpose_blocks<8>(planes.bit);
    transpose_blocks<1>(planes.bit);
    return planes;
}

}  // namespace estados::word_class
