#include "run_grid_tool.h"

#include "count_grid.h"
#include "snapshot_reader.h"
#include "text_channel.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace estados {
namespace {

/// States are handed to the counting loop this many at a time: the index
/// arithmetic, which waits on the conversion of a state's reals, then runs
/// apart from the reading instead of holding it up, and the call into the
/// tool's counting loop is made once for all of them.
constexpr std::size_t states_per_count = 64;

/// Reads every block and counts each state into the tool's grid.
void count_every_state(snapshot_reader& reader, const tool_config& config, count_grid& ndat)
{
    counted_state held[states_per_count];
    std::size_t held_count = 0;
    const body_record& state = reader.body();  // the record each read fills
    while (reader.read_block_header(here())) {
        const std::int32_t body_count = reader.header().body_count;
        for (std::int32_t k = 0; k < body_count; ++k) {
            reader.read_body_record(here());
            held[held_count++] = {state.body_identifier, state.a, state.e, state.i};
            if (held_count == states_per_count) {
                config.count_states(std::span<const counted_state>(held), ndat.counters());
                held_count = 0;
            }
        }
    }
    config.count_states(std::span<const counted_state>(held, held_count), ndat.counters());
}

}  // namespace

void run_grid_tool(const tool_config& config)
{
    for (std::string_view line : config.banner_lines)
        write_text_line(stdout_channel, line, here());

    count_grid ndat(config.cell_total);

    // The reader holds the records; a null value in a record leaves the field
    // as the previous record of its kind set it, so the reals the axes read
    // are converted for every record, counted or not, and the others never.
    snapshot_reader reader;
    reader.open_snapshot(here(), config.reals_used);
    reader.skip_header_line(here());
    reader.skip_header_line(here());
    count_every_state(reader, config, ndat);
    reader.close_snapshot(here());

    create_new(table_channel, config.output_file_name, here());
    write_text_line(table_channel, config.caption_text, here());
    double centres[count_grid::max_axes];
    const std::span<double> row_centres(centres, config.axis_count);
    for (std::size_t cell = 0; cell < ndat.cell_total(); ++cell) {
        config.centres_of(cell, row_centres);
        write_table_row(table_channel, row_centres, ndat.counter(cell), here());
    }
    close_channel(table_channel, here());
    end_normally(here());
}

}  // namespace estados
