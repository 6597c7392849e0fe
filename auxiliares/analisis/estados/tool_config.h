#pragma once

#include "count_grid.h"
#include "snapshot_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace estados {

/// Where the run asks the reader for records: a report of a bad record shows
/// these call sites.
struct record_sites {
    call_site block_header;
    call_site body_record;
};

/// Reads every block and counts each state that passes the body filter into
/// the grid of `axes`, with their index arithmetic built into the loop.
template <typename... axes>
void count_every_state(snapshot_reader& reader, const record_sites& sites, std::int64_t* counters)
{
    using grid = axis_grid<axes...>;
    // Each state is taken from the reader as soon as its record is read; its
    // cell is found once the next record has been read, and its counter
    // raised once the one after that has: the index arithmetic, which waits
    // on the conversion of the state's reals, and then the counter, which in
    // the larger grids is seldom in the nearest cache, each come after a
    // record's reading instead of holding it up.
    const body_record& record = reader.body();
    counted_state held{};
    bool state_held = false;
    std::size_t counter_due = grid::no_counter;  // the counter of the state before the one held
    // Raises the counter due, and finds the held state's, which falls due next.
    auto count_in_turn = [&] {
        if (counter_due != grid::no_counter)
            ++counters[counter_due];
        counter_due = grid::no_counter;
        if (state_held && passes_body_filter(held.body_identifier)) {
            counter_due = grid::counter_of(held.a, held.e, held.i);
            if (counter_due != grid::no_counter)
                __builtin_prefetch(counters + counter_due, 1);
        }
    };
    while (reader.read_block_header(sites.block_header)) {
        const std::int32_t body_count = reader.header().body_count;
        for (std::int32_t k = 0; k < body_count; ++k) {
            reader.read_body_record(sites.body_record);
            count_in_turn();
            held = {record.body_identifier, record.a, record.e, record.i};
            state_held = true;
        }
    }
    // The last state's cell, then its counter.
    count_in_turn();
    state_held = false;
    count_in_turn();
}

/// Everything that tells one grid tool from another; the run itself is shared.
struct tool_config {
    /// Written to standard output, one line each, before anything else happens.
    std::span<const std::string_view> banner_lines;
    /// The reals of a body record the axes read (`converted_real` bits).
    unsigned reals_used;
    /// The grid: its axes, its cells, its counting loop and its rows' centres.
    std::size_t axis_count;
    std::size_t cell_total;
    void (*count_states)(snapshot_reader& reader, const record_sites& sites, std::int64_t* counters);
    void (*centres_of)(std::size_t cell, std::span<double> centres);
    /// The count table, created in the working directory; it must not exist.
    std::string_view output_file_name;
    /// The first line of the count table.
    std::string_view caption_text;
};

/// The configuration of the tool over `axes`, outer to inner.
template <typename... axes>
constexpr tool_config tool_config_for(std::string_view output_file_name, std::string_view caption_text)
{
    using grid = axis_grid<axes...>;
    return {grid::banner_lines,         grid::reals_used, grid::axis_count, grid::cell_total,
            count_every_state<axes...>, grid::centres_of, output_file_name, caption_text};
}

}  // namespace estados
