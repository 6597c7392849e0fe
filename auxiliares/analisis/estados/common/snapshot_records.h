#pragma once

// The records of a snapshot file as the reader gives them, and the items the
// reading rules fill.

#include <cstdint>

namespace estados {

/// The largest repeat count r of r*value or r* a record may hold.
inline constexpr std::uint32_t max_repeat_count = 200'000'000;

struct block_header {
    double block_value = 0.0;
    std::int32_t body_count = 0;
};

struct body_record {
    std::int32_t body_identifier = 0;
    double a = 0.0;  // semi-major axis, AU
    double e = 0.0;  // eccentricity
    double i = 0.0;  // inclination, degrees
    double x4 = 0.0;
    double x5 = 0.0;
    double x6 = 0.0;
};

/// The reals a reader converts; the others are checked for their syntax only
/// and keep the value they had.
enum converted_real : unsigned {
    convert_block_value = 1u << 0,
    convert_a = 1u << 1,
    convert_e = 1u << 2,
    convert_i = 1u << 3,
    convert_x4 = 1u << 4,
    convert_x5 = 1u << 5,
    convert_x6 = 1u << 6,
    convert_all_reals = (1u << 7) - 1,
};

enum class item_type : unsigned char { integer, real };

/// One item of a record: where its value goes, and whether a real is converted.
struct item_slot {
    item_type type;
    bool converted;
    void* field;  // std::int32_t* or double*
};

inline void store_integer(const item_slot& item, std::int32_t value)
{
    *static_cast<std::int32_t*>(item.field) = value;
}

inline void store_real(const item_slot& item, double value)
{
    if (item.converted)
        *static_cast<double*>(item.field) = value;
}

}  // namespace estados
