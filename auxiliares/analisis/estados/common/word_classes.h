#pragma once

// Byte classes eight bytes at a time in a 64-bit word, for the paths built
// without vector instructions: each test gives 0x80 (or, for digits, a byte
// that is not 0) in the bytes of its class, and `byte_bits` turns such a
// mask into one bit per byte.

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

}  // namespace estados::word_class
