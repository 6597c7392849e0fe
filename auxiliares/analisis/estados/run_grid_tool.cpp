#include "run_grid_tool.h"

#include "count_grid.h"
#include "snapshot_reader.h"
#include "text_channel.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace estados {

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
    record_sites sites;
    sites.block_header = here();  // where the blocks are read
    sites.body_record = here();  // where the body records are read
    config.count_states(reader, sites, ndat.counters());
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
