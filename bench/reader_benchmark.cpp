// Micro-benchmarks of the hot path: reading body records, and the cell index
// arithmetic of one counted state. The snapshot text is built in memory and
// read from a file in a memory-backed folder, so the disk plays no part.

#include "count_grid.h"
#include "decimal_conversion.h"
#include "snapshot_reader.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using namespace estados;

enum class style { long_reals, short_reals, shortest_reals };

constexpr int records_per_file = 200'000;
constexpr int records_per_block = 1000;

std::string snapshot_text(style kind)
{
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text = " benchmark snapshot\n header\n";
    char line[256];
    for (int k = 0; k < records_per_file; ++k) {
        if (k % records_per_block == 0) {
            std::snprintf(line, sizeof line, "  %.8E %d\n", k * 10.0, records_per_block);
            text += line;
        }
        const double a = std::pow(10.0, 5 * unit(random)) * (unit(random) < 0.03 ? -1 : 1);
        const double e = 1.3 * unit(random), i = 180 * unit(random);
        const double x4 = 360 * unit(random), x5 = 360 * unit(random), x6 = 360 * unit(random);
        const int id = unit(random) < 0.1 ? 1 + k % 9 : 10 + k;
        if (kind == style::long_reals) {
            std::snprintf(line, sizeof line, "%8d %23.16E %23.16E %23.16E %23.16E %23.16E %23.16E\n", id, a, e, i, x4,
                          x5, x6);
        } else if (kind == style::short_reals) {
            std::snprintf(line, sizeof line, "%d %.4f %.6f %.5f %.4f %.4f %.4f\n", id, a, e, i, x4, x5, x6);
        } else {
            // As few digits as identify each value: widths vary from value to value.
            char* out = std::to_chars(line, line + sizeof line, id).ptr;
            for (const double value : {a, e, i, x4, x5, x6}) {
                *out++ = ' ';
                out = std::to_chars(out, line + sizeof line - 2, value).ptr;
            }
            *out++ = '\n';
            *out = '\0';
        }
        text += line;
    }
    return text;
}

/// A folder for the snapshot, in memory where the system offers one.
std::string bench_folder()
{
    const std::string base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/estados-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void read_whole_snapshot(benchmark::State& state, style kind)
{
    const std::string text = snapshot_text(kind);
    const std::string folder = bench_folder();
    std::ofstream(folder + "/orbitas.sal", std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);

    double checksum = 0;
    for (auto _ : state) {
        snapshot_reader reader;
        reader.open_snapshot(here(), convert_a | convert_e | convert_i);
        reader.skip_header_line(here());
        reader.skip_header_line(here());
        while (reader.read_block_header(here())) {
            for (int k = 0; k < reader.header().body_count; ++k) {
                reader.read_body_record(here());
                checksum += reader.body().a + reader.body().e + reader.body().i + reader.body().body_identifier;
            }
        }
        reader.close_snapshot(here());
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * records_per_file, benchmark::Counter::kIsRate);
    state.counters["checksum"] = checksum / static_cast<double>(state.iterations());
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

void BM_read_long_reals(benchmark::State& state) { read_whole_snapshot(state, style::long_reals); }
void BM_read_short_reals(benchmark::State& state) { read_whole_snapshot(state, style::short_reals); }
void BM_read_shortest_reals(benchmark::State& state) { read_whole_snapshot(state, style::shortest_reals); }

/// The digits and powers of ten of the shortest texts of random values, as a
/// reader meets them: 1 to 17 digits, most of them 15 to 17, scaled down.
/// Too many for a branch predictor to learn their order by heart.
std::vector<std::pair<std::uint64_t, int>> shortest_digit_strings()
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<std::uint64_t, int>> strings;
    for (int k = 0; k < 65536; ++k) {
        char text[64];
        const char* end = std::to_chars(text, text + sizeof text, 60 * unit(random), std::chars_format::fixed).ptr;
        std::uint64_t digits = 0;
        int fraction_count = 0;
        bool past_point = false;
        for (const char* p = text; p != end; ++p) {
            if (*p == '.') {
                past_point = true;
                continue;
            }
            digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
            fraction_count += past_point ? 1 : 0;
        }
        strings.emplace_back(digits, -fraction_count);
    }
    return strings;
}

/// Decimal to double where the count of digits varies from value to value:
/// chosen by whether the digits fit 53 bits, or by the sign of the power alone.
template <bool (*convert)(std::uint64_t, int, double&)>
void convert_varying_digits(benchmark::State& state)
{
    const auto strings = shortest_digit_strings();
    double sum = 0;
    for (auto _ : state) {
        for (const auto& [digits, power] : strings) {
            double value = 0;
            if (digits != 0 && convert(digits, power, value))
                sum += value;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["values/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(strings.size()), benchmark::Counter::kIsRate);
}

void BM_convert_by_digits_value(benchmark::State& state) { convert_varying_digits<decimal::convert_short>(state); }
void BM_convert_by_power_sign(benchmark::State& state) { convert_varying_digits<decimal::convert_any_digits>(state); }

/// The tools' index route: the counters of a grid's axes, inline.
template <typename... axes>
void index_states(benchmark::State& state)
{
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values(3 * 4096);
    for (std::size_t k = 0; k < values.size(); k += 3) {
        values[k] = std::pow(10.0, 5 * unit(random));
        values[k + 1] = unit(random);
        values[k + 2] = 180 * unit(random);
    }
    std::size_t sum = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < values.size(); k += 3)
            sum += axis_grid<axes...>::counter_of(values[k], values[k + 1], values[k + 2]);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["states/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 4096, benchmark::Counter::kIsRate);
}

void BM_index_perinc(benchmark::State& state) { index_states<perihelion_axis, inclination_axis>(state); }
void BM_index_recperinc(benchmark::State& state)
{
    index_states<reciprocal_axis, perihelion_axis, inclination_axis>(state);
}

BENCHMARK(BM_read_long_reals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_short_reals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_shortest_reals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert_by_digits_value);
BENCHMARK(BM_convert_by_power_sign);
BENCHMARK(BM_index_perinc);
BENCHMARK(BM_index_recperinc);

}  // namespace

BENCHMARK_MAIN();
