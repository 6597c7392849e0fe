// Reads a snapshot with the reader on many workers and writes the four count
// tables to standard output, one after the other, each as its tool writes it
// (caption, then rows), for the tests that hold any number of workers and
// any chunk size to one sequential reader and to the tools.
//
// usage: parallel_count FILE WORKERS CHUNK_BYTES

#include "parallel_reading.h"
#include "snapshot_input.h"
#include "table_counting.h"
#include "text_channel.h"
#include "tool_config.h"

#include <cstdlib>
#include <span>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace estados;
    if (argc != 4)
        return 64;
    open_existing(snapshot_channel, argv[1], here());
    channel_input input(snapshot_channel, here());
    table_counting counting((1u << every_table.size()) - 1);
    reading_plan plan;
    plan.workers = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    plan.chunk_bytes = std::strtoull(argv[3], nullptr, 10);
    plan.converted_reals = counting.reals_used();
    const reading_sites sites{here(), here(), here()};
    read_snapshot(input, plan, sites, counting);
    close_channel(snapshot_channel, here());

    for (table_kind table : every_table) {
        const tool_config& config = config_of(table);
        write_text_line(stdout_channel, config.output_file_name, here());
        write_text_line(stdout_channel, config.caption_text, here());
        double centres[count_grid::max_axes];
        const std::span<double> row_centres(centres, config.axis_count);
        const std::vector<std::int64_t> counters = counting.counters(table);
        for (std::size_t cell = 0; cell < counters.size(); ++cell) {
            config.centres_of(cell, row_centres);
            write_table_row(stdout_channel, row_centres, counters[cell], here());
        }
    }
    end_normally(here());
}
