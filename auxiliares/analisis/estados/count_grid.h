#pragma once

#include "cell_axis.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace estados {

/// One 64-bit counter per cell of the axes, held densely with the first axis
/// outermost, so that counter order is row order.
class count_grid {
public:
    static constexpr std::size_t max_axes = 3;
    /// The counter of a state that has no cell on one of the axes: none.
    static constexpr std::size_t no_counter = std::numeric_limits<std::size_t>::max();

    /// All counters start at zero.
    explicit count_grid(std::span<const cell_axis* const> axes);

    /// The counter of the state's cell, found through the axes' `index_of`, or `no_counter`.
    std::size_t counter_of(double a, double e, double i) const
    {
        std::size_t counter = 0;
        for (std::size_t k = 0; k < axis_count_; ++k) {
            const int index = axes_[k]->index_of(a, e, i);
            if (index == no_cell)
                return no_counter;
            counter = counter * static_cast<std::size_t>(axes_[k]->cell_count) + static_cast<std::size_t>(index);
        }
        return counter;
    }

    /// Adds one to the counter; a state with no cell (`no_counter`) is skipped.
    void add_to(std::size_t counter)
    {
        if (counter != no_counter)
            ++counters_[counter];
    }

    std::size_t cell_total() const { return counters_.size(); }
    std::int64_t counter(std::size_t cell) const { return counters_[cell]; }

    /// The centres of a cell's row, one per axis in axis order.
    void centres_of(std::size_t cell, std::span<double> centres) const;

private:
    const cell_axis* axes_[max_axes];
    std::size_t axis_count_;
    std::vector<std::int64_t> counters_;
};

/// `count_grid::counter_of` for axes known when the code is built (the
/// arithmetic types of cell_index.h, outer to inner), with their index
/// arithmetic inline.
template <typename... axes>
[[gnu::always_inline]] inline std::size_t counter_on(double a, double e, double i)
{
    std::size_t counter = 0;
    const bool inside = ([&] {
        const int index = axes::index_of(a, e, i);
        counter = counter * axes::cells + static_cast<std::size_t>(index);
        return index != no_cell;
    }() && ...);
    return inside ? counter : count_grid::no_counter;
}

}  // namespace estados
