#pragma once

#include "cell_axis.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace estados {

/// A body state as the count needs it.
struct counted_state {
    std::int32_t body_identifier;
    double a, e, i;
};

/// One 64-bit counter per cell, held densely with the first axis outermost,
/// so that counter order is row order.
class count_grid {
public:
    static constexpr std::size_t max_axes = 3;

    /// `cell_total` counters, all zero; storage that cannot be had ends the
    /// process with a system failure report.
    explicit count_grid(std::size_t cell_total);

    std::size_t cell_total() const { return counters_.size(); }
    std::int64_t counter(std::size_t cell) const { return counters_[cell]; }
    std::int64_t* counters() { return counters_.data(); }

private:
    std::vector<std::int64_t> counters_;
};

/// The grid over a set of axes, outer to inner, as it is built into a tool:
/// its cells, the reals its axes read, its banner and its counting loop, with
/// the axes' index arithmetic inline.
template <typename... axes>
struct axis_grid {
    static_assert(sizeof...(axes) >= 1 && sizeof...(axes) <= count_grid::max_axes);

    static constexpr std::size_t axis_count = sizeof...(axes);
    static constexpr std::size_t cell_total = (std::size_t{1} * ... * static_cast<std::size_t>(axes::cell_count));
    static constexpr unsigned reals_used = (0u | ... | axes::reals_used);
    static constexpr std::string_view banner_lines[] = {axes::banner_line...};
    /// The counter of a state that has no cell on one of the axes: none.
    static constexpr std::size_t no_counter = std::numeric_limits<std::size_t>::max();

    /// The counter of the state's cell, or `no_counter`.
    [[gnu::always_inline]] static std::size_t counter_of(double a, double e, double i)
    {
        std::size_t counter = 0;
        const bool inside = ([&] {
            const int index = axes::index_of(a, e, i);
            counter = counter * static_cast<std::size_t>(axes::cell_count) + static_cast<std::size_t>(index);
            return index != no_cell;
        }() && ...);
        return inside ? counter : no_counter;
    }

    /// The centres of a cell's row, one per axis in axis order.
    static void centres_of(std::size_t cell, std::span<double> centres)
    {
        constexpr axis_view views[] = {view_of<axes>()...};
        for (std::size_t k = axis_count; k-- > 0;) {
            const auto count = static_cast<std::size_t>(views[k].cell_count);
            centres[k] = views[k].centre_of(static_cast<int>(cell % count));
            cell /= count;
        }
    }
};

}  // namespace estados
