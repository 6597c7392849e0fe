#pragma once

// The map's colour scale: which counts its ends stand for, where a count
// falls on it, and the counts its bar is labelled with.

#include <cstdint>
#include <vector>

namespace estados::mapa {

struct colour_scale {
    std::int64_t least;  // the count at the dark end; at least 1 on a logarithmic scale
    std::int64_t most;  // the count at the light end; above `least`, or equal when only one count is drawn
    bool linear = false;

    /// Where `count` lies, 0 at the dark end and 1 at the light end; a count
    /// beyond either end is held at that end; a scale of one count puts it at 1.
    double position_of(std::int64_t count) const;
};

/// The counts the colour bar is labelled with, from the dark end up: both
/// ends, and between them round counts (powers of ten on a logarithmic
/// scale, 1, 2 or 5 times a power of ten apart on a linear one), less any
/// that would lie closer than `least_gap` of the bar's `height` to an end's
/// label or to the one below it.
std::vector<std::int64_t> bar_labels(const colour_scale& scale, double height, double least_gap);

}  // namespace estados::mapa
