#include "run_grid_tool.h"

#include "count_grid.h"
#include "process_end.h"
#include "read_ahead.h"
#include "snapshot_reader.h"
#include "text_channel.h"

#include <algorithm>

namespace estados {
namespace {

unsigned reals_used_by(std::span<const cell_axis* const> axes)
{
    unsigned used = 0;
    for (const cell_axis* axis : axes)
        used |= axis->reals_used;
    return used;
}

}  // namespace

void count_states(snapshot_reader& reader, read_ahead& stretches, count_grid& ndat)
{
    std::int64_t remaining = 0;  // body records left in the current block
    for (;;) {
        if (reader.offset() >= stretches.next_start())
            remaining = stretches.take_over(reader, ndat, remaining, here());
        if (remaining == 0) {
            if (!reader.read_block_header(here()))
                break;
            remaining = std::max<std::int64_t>(reader.header().body_count, 0);
            continue;
        }
        reader.read_body_record(here());
        --remaining;
        const body_record& body = reader.body();
        if (passes_body_filter(body.body_identifier))
            ndat.add_state(body.a, body.e, body.i);
    }
    stretches.stop();
}

void run_grid_tool(const tool_config& config, const reading_split& split)
{
    for (std::string_view line : config.banner_lines)
        write_text_line(stdout_channel, line, here());

    count_grid ndat(config.axes);

    // The reader holds the records; a null value in a record leaves the field
    // as the previous record of its kind set it, so the reals the axes read
    // are converted for every record, counted or not, and the others never.
    const unsigned reals_used = reals_used_by(config.axes);
    snapshot_reader reader;
    reader.open_snapshot(here(), reals_used);
    read_ahead stretches(split, config.axes, reals_used);
    reader.skip_header_line(here());
    reader.skip_header_line(here());
    count_states(reader, stretches, ndat);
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
