#include "run_grid_tool.h"

#include "cell_index.h"
#include "count_grid.h"
#include "process_end.h"
#include "snapshot_reader.h"
#include "text_channel.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace estados {
namespace {

unsigned reals_used_by(std::span<const cell_axis* const> axes)
{
    unsigned used = 0;
    for (const cell_axis* axis : axes)
        used |= axis->reals_used;
    return used;
}

/// Reads every block and adds each state that passes the body filter to the
/// counter that `counter_of` gives it.
template <typename locator>
void count_every_state(snapshot_reader& reader, count_grid& ndat, locator counter_of)
{
    // Each state is taken from the reader as soon as its record is read, and
    // counted once the next record has been read: the index arithmetic, which
    // waits on the conversion of the state's reals, then comes after the next
    // record's reading instead of holding it up.
    body_record state;
    bool state_held = false;
    auto count_held_state = [&] {
        if (state_held && passes_body_filter(state.body_identifier))
            ndat.add_to(counter_of(state.a, state.e, state.i));
    };
    while (reader.read_block_header(here())) {
        const std::int32_t body_count = reader.header().body_count;
        for (std::int32_t k = 0; k < body_count; ++k) {
            reader.read_body_record(here());
            count_held_state();
            state = reader.body();
            state_held = true;
        }
    }
    count_held_state();
}

/// The tools' own sets of axes have their index arithmetic built into the
/// counting loop; any other set is indexed through the axes' `index_of`.
void count_states(snapshot_reader& reader, count_grid& ndat, std::span<const cell_axis* const> axes)
{
    using namespace cell_index;
    auto are = [axes](std::initializer_list<const cell_axis*> set) {
        return std::equal(axes.begin(), axes.end(), set.begin(), set.end());
    };
    if (are({&perihelion_axis, &inclination_axis})) {
        count_every_state(reader, ndat, [](double a, double e, double i) {
            return counter_on<perihelion_arithmetic, inclination_arithmetic>(a, e, i);
        });
    } else if (are({&reciprocal_axis, &inclination_axis})) {
        count_every_state(reader, ndat, [](double a, double e, double i) {
            return counter_on<reciprocal_arithmetic, inclination_arithmetic>(a, e, i);
        });
    } else if (are({&reciprocal_axis, &perihelion_axis})) {
        count_every_state(reader, ndat, [](double a, double e, double i) {
            return counter_on<reciprocal_arithmetic, perihelion_arithmetic>(a, e, i);
        });
    } else if (are({&reciprocal_axis, &perihelion_axis, &inclination_axis})) {
        count_every_state(reader, ndat, [](double a, double e, double i) {
            return counter_on<reciprocal_arithmetic, perihelion_arithmetic, inclination_arithmetic>(a, e, i);
        });
    } else {
        count_every_state(reader, ndat, [&ndat](double a, double e, double i) { return ndat.counter_of(a, e, i); });
    }
}

}  // namespace

void run_grid_tool(const tool_config& config)
{
    for (std::string_view line : config.banner_lines)
        write_text_line(stdout_channel, line, here());

    count_grid ndat(config.axes);

    // The reader holds the records; a null value in a record leaves the field
    // as the previous record of its kind set it, so the reals the axes read
    // are converted for every record, counted or not, and the others never.
    snapshot_reader reader;
    reader.open_snapshot(here(), reals_used_by(config.axes));
    reader.skip_header_line(here());
    reader.skip_header_line(here());
    count_states(reader, ndat, config.axes);
    reader.close_snapshot(here());

    create_new(table_channel, config.output_file_name, here());
    write_text_line(table_channel, config.caption_text, here());
    double centres[count_grid::max_axes];
    const std::span<double> row_centres(centres, config.axes.size());
    for (std::size_t cell = 0; cell < ndat.cell_total(); ++cell) {
        ndat.centres_of(cell, row_centres);
        write_table_row(table_channel, row_centres, ndat.counter(cell), here());
    }
    close_channel(table_channel, here());
    end_normally(here());
}

}  // namespace estados
