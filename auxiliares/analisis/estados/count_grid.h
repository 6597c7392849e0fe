#pragma once

#include "cell_axis.h"

#include <cstdint>
#include <span>
#include <vector>

namespace estados {

/// One 64-bit counter per cell of the axes, held densely with the first axis
/// outermost, so that counter order is row order.
class count_grid {
public:
    static constexpr std::size_t max_axes = 3;

    /// All counters start at zero.
    explicit count_grid(std::span<const cell_axis* const> axes);

    /// Adds the state to its cell; a state with no cell on one of the axes is skipped.
    void add_state(double a, double e, double i)
    {
        std::size_t cell = 0;
        for (std::size_t k = 0; k < axis_count_; ++k) {
            const int index = axes_[k]->index_of(a, e, i);
            if (index == no_cell)
                return;
            cell = cell * static_cast<std::size_t>(axes_[k]->cell_count) + static_cast<std::size_t>(index);
        }
        ++counters_[cell];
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

}  // namespace estados
