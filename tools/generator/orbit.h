// The orbit draw: one body's identifier and elements, as a snapshot holds them.

#pragma once

#include "decimal_real.h"
#include "random_source.h"

#include <array>

namespace generator {

struct orbit {
    u64 identifier = 0;
    std::array<decimal_real, 6> values;  // a, e, i, x4, x5, x6
};

// The body of the given index; the first `planets` indices are planets.
orbit draw_orbit(random_source& random, u64 index, u64 planets, bool inside_grid);

}  // namespace generator
