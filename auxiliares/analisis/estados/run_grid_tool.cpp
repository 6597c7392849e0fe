#include "run_grid_tool.h"

#include "count_grid.h"
#include "process_end.h"
#include "snapshot_reader.h"
#include "text_channel.h"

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
    while (reader.read_block_header(here())) {
        const std::int32_t body_count = reader.header().body_count;
        for (std::int32_t k = 0; k < body_count; ++k) {
            reader.read_body_record(here());
            const body_record& body = reader.body();
            if (passes_body_filter(body.body_identifier))
                ndat.add_state(body.a, body.e, body.i);
        }
    }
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
