/*
 * Allocates the zeroed counters of a grid; if memory runs out, the failure is reported instead.
 */
#include "count_grid.h"

#include "process_end.h"

#include <new>

namespace estados {

count_grid::count_grid(std::size_t cell_total)
{
    try {
        counters_.assign(cell_total, 0);
    } catch (const std::bad_alloc&) {
        report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }
}

}  // namespace estados
