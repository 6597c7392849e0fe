#include "count_grid.h"

#include "process_end.h"

#include <new>

namespace estados {

count_grid::count_grid(std::span<const cell_axis* const> axes) : axes_{}, axis_count_(axes.size())
{
    std::size_t cells = 1;
    for (std::size_t k = 0; k < axis_count_; ++k) {
        axes_[k] = axes[k];
        cells *= static_cast<std::size_t>(axes[k]->cell_count);
    }
    try {
        counters_.assign(cells, 0);
    } catch (const std::bad_alloc&) {
        report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }
}

void count_grid::centres_of(std::size_t cell, std::span<double> centres) const
{
    for (std::size_t k = axis_count_; k-- > 0;) {
        const auto count = static_cast<std::size_t>(axes_[k]->cell_count);
        centres[k] = axes_[k]->centre_of(static_cast<int>(cell % count));
        cell /= count;
    }
}

}  // namespace estados
