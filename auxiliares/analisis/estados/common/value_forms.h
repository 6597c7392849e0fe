#pragma once

// The plain form of a real value, checked over the byte masks of many values
// at once: an optional sign, digits with at most one point among them and at
// least one digit, and an optional exponent of E, e, D or d, an optional sign
// and at least one digit. The paths that take a run of values from the masks
// of their bytes ask this, each for the values it reads; a value it faults is
// left to the paths that read value by value, and to the full rules. The
// path that reads a value at a time asks the same of one value, in fewer
// operations (the tests hold the two to each other for every short text).

#include <cstdint>

namespace estados {

/// Within each run of set bits of `runs`, the bits of `marks` after the first
/// one in that run: adding the run's first mark carries up to the run's end,
/// clearing every bit on the way, and a later mark is then set again.
constexpr std::uint64_t second_in_run(std::uint64_t runs, std::uint64_t marks)
{
    return ((runs ^ (runs + marks)) & marks) ^ marks;
}

/// The masks of a run of values: one bit per byte, the bytes of the values
/// in `value_bytes` (each value a run of set bits, apart from the next by at
/// least one clear bit), and the classes of those bytes.
struct value_masks {
    std::uint64_t value_bytes;
    std::uint64_t digits;
    std::uint64_t points;
    std::uint64_t signs;
    std::uint64_t letters;  // the exponent letters; none where the caller takes no exponent
};

/// The bytes that keep the values of `v` from the plain real form; none when
/// every value is a plain real. Each check is a few operations on the masks
/// of all the values, whose additions carry along a value's bytes.
[[gnu::always_inline]] inline std::uint64_t real_form_faults(value_masks v)
{
    const std::uint64_t starts = v.value_bytes & ~(v.value_bytes << 1);
    // Within a value, from its exponent letter to its end; and before it.
    const std::uint64_t exponents = (v.value_bytes ^ (v.value_bytes + v.letters)) & v.value_bytes;
    const std::uint64_t mantissas = v.value_bytes & ~exponents;
    const std::uint64_t mantissa_ends = mantissas & ~(mantissas >> 1);
    const std::uint64_t mantissa_others = mantissas & ~v.digits;
    return
        // bytes no value is made of
        (v.value_bytes & ~(v.digits | v.points | v.signs | v.letters)) |
        // a sign but first or right after the letter; a letter first, or
        // without a digit, or a sign and a digit, after it
        (v.signs & ~(starts | v.letters << 1)) | (v.letters & starts) |
        (v.letters & ~((v.digits >> 1) | (v.signs >> 1 & v.digits >> 2))) |
        // a second letter or point, or a point after the letter
        second_in_run(v.value_bytes, v.letters) | second_in_run(v.value_bytes, v.points) | (v.points & exponents) |
        // a mantissa without a digit: a sign or a point alone, or a sign and a point
        (starts & mantissa_ends & mantissa_others) |
        ((starts & mantissa_others) << 1 & mantissa_ends & mantissa_others);
}

/// Whether the one value of `v`, whose bytes start at bit 0, is of the plain
/// real form: everything but the digits is a sign first, a point, a letter
/// and a sign right after it, with at most one point and one letter, the
/// point before the letter; a digit before the letter, and one after it (all
/// the digits, as an integer, exceed the letter's bit only when one stands
/// above it).
[[gnu::always_inline]] inline bool is_plain_real(value_masks v)
{
    const std::uint64_t point = v.points & (v.letters - 1);
    return (v.value_bytes & ~v.digits) == ((v.signs & 1) | point | v.letters | (v.signs & (v.letters << 1))) &&
           (point & (point - 1)) == 0 && (v.letters & (v.letters - 1)) == 0 && (v.digits & (v.letters - 1)) != 0 &&
           v.digits > v.letters;
}

}  // namespace estados
