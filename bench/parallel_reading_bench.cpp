// Throughput of the reader on many workers against their number: one
// snapshot file, page cache warm, the four tables' counts made in one
// reading, each number of workers timed in turn within every round so that
// the machine's drift falls on all alike; the counts checked equal for all.
//
// usage: parallel_reading_bench FILE [ROUNDS] [WORKERS...]
// (workers by default 1, 2, 3, 4, 6, 8, ... up to the cores there are)

#include "parallel_reading.h"
#include "snapshot_input.h"
#include "table_counting.h"
#include "text_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace estados;

struct reading_result {
    double seconds;
    std::vector<std::int64_t> counts;
};

reading_result read_once(const char* file, unsigned workers)
{
    const auto start = std::chrono::steady_clock::now();
    open_existing(snapshot_channel, file, here());
    channel_input input(snapshot_channel, here());
    table_counting counting((1u << every_table.size()) - 1);
    reading_plan plan;
    plan.workers = workers;
    plan.converted_reals = counting.reals_used();
    const reading_sites sites{here(), here(), here()};
    read_snapshot(input, plan, sites, counting);
    close_channel(snapshot_channel, here());
    const auto stop = std::chrono::steady_clock::now();
    reading_result result{std::chrono::duration<double>(stop - start).count(), {}};
    for (table_kind table : every_table)
        for (const std::int64_t counter : counting.counters(table))
            result.counts.push_back(counter);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [ROUNDS] [WORKERS...]\n", argv[0]);
        return 2;
    }
    const char* file = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<unsigned> workers;
    for (int k = 3; k < argc; ++k)
        workers.push_back(static_cast<unsigned>(std::max(1, std::atoi(argv[k]))));
    if (workers.empty()) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned count : {1u, 2u, 3u, 4u, 6u, 8u, 12u, 16u, 24u, 32u, 48u, 64u})
            if (count <= cores)
                workers.push_back(count);
        if (workers.back() != cores)
            workers.push_back(cores);
    }

    std::vector<std::vector<double>> seconds(workers.size());
    std::vector<std::int64_t> reference;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < workers.size(); ++k) {
            reading_result result = read_once(file, workers[k]);
            if (reference.empty())
                reference = result.counts;
            if (result.counts != reference) {
                std::fprintf(stderr, "%u workers gave other counts than %u\n", workers[k], workers[0]);
                return 1;
            }
            seconds[k].push_back(result.seconds);
        }
    }

    std::FILE* data = std::fopen(file, "rb");
    std::fseek(data, 0, SEEK_END);
    const double bytes = static_cast<double>(std::ftell(data));
    std::fclose(data);
    std::printf("file %s: %.0f bytes, %d rounds, the four tables' counts in one reading\n", file, bytes, rounds);
    std::printf("%8s %10s %10s %10s %12s\n", "workers", "median s", "best s", "GB/s", "x 1 worker");
    double one_worker = 0.0;
    for (std::size_t k = 0; k < workers.size(); ++k) {
        std::vector<double> times = seconds[k];
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        if (k == 0)
            one_worker = median;
        std::printf("%8u %10.3f %10.3f %10.2f %12.2f\n", workers[k], median, times.front(), bytes / median / 1e9,
                    one_worker / median);
    }
}
