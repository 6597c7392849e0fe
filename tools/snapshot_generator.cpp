// Writes a synthetic orbit snapshot file for benchmarks and large-input tests.
//
// Every real is built as a decimal digit string from integers alone (no floating
// point, no maths library), so the same arguments give the same bytes whatever
// the compiler, its floating-point contraction rules or the C library.
//
// The pieces live in generator/: the decimal reals and the random source, the
// output sink and the formatters, the orbit draw, and one unit per layout,
// listed in generator/layouts.h.

#include "generator/decimal_real.h"
#include "generator/formatters.h"
#include "generator/layout.h"
#include "generator/layouts.h"
#include "generator/orbit.h"
#include "generator/output_sink.h"
#include "generator/random_source.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace generator;

// The usage, with the styles as the layout table describes them.
std::string usage_text()
{
    std::string text = "usage: snapshot_generator (--bytes N[K|M|G] | --blocks B) [--bodies M] [--seed S]\n"
                       "                          [--style STYLE] [--output PATH] [--inside-grid] [--crlf]\n";
    // The label and the blanks that replace it are both eight characters wide, so the help texts
    // line up under the first one.
    std::string_view indent = "styles: ";
    for (const layout* entry : layouts) {
        if (entry->help.empty())
            continue;
        text += indent;
        text += entry->help;
        indent = "        ";
    }
    return text;
}

// After a successful parse exactly one of bytes and blocks is set, and the loop in main relies on
// that when it dereferences them.
struct options {
    std::optional<u64> bytes;
    std::optional<u64> blocks;
    u64 bodies = 1000;
    u64 seed = 1;
    const layout* style = &long_layout;
    // Empty means standard output, as does "-".
    std::string output;
    bool inside_grid = false;
    bool crlf = false;
};

// Accepts a whole text of decimal digits, with an optional binary suffix where allowed: "4K" gives
// 4 * 1024 = 4096. A sign, a space or any leftover character gives nullopt, since the conversion
// must end exactly at the end of the text.
std::optional<u64> parse_count(std::string_view text, bool allow_suffix)
{
    u64 factor = 1;
    if (allow_suffix && !text.empty()) {
        switch (text.back()) {
        case 'K':
        case 'k': factor = u64{1} << 10; break;
        case 'M':
        case 'm': factor = u64{1} << 20; break;
        case 'G':
        case 'g': factor = u64{1} << 30; break;
        default: break;
        }
        // A lone "K" becomes empty here and is refused by the empty check below.
        if (factor != 1)
            text.remove_suffix(1);
    }
    u64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    // Dividing the limit avoids the overflow that multiplying first would cause. With G the factor
    // is 2^30, so 17179869183 is the largest number accepted.
    if (value > UINT64_MAX / factor)
        return std::nullopt;
    return value * factor;
}

// Walks the arguments once, taking values as either "--seed=7" or "--seed 7". A repeated option
// overwrites the earlier one, and the first unknown name or bad value ends the parse with nullopt.
std::optional<options> parse_arguments(int argc, char** argv)
{
    options result;
    for (int index = 1; index < argc; ++index) {
        std::string_view name = argv[index];
        std::optional<std::string_view> value;
        // Splits at the first '=' only, so a value may itself contain one.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // Without an inline value this advances the loop's own index, so each option must call it
        // at most once or it would swallow a further argument.
        const auto take_value = [&]() -> std::optional<std::string_view> {
            if (value)
                return value;
            if (index + 1 >= argc)
                return std::nullopt;
            return std::string_view{argv[++index]};
        };
        // An inline value disqualifies a flag: "--crlf=1" matches no branch and is refused.
        const auto is_flag = [&](std::string_view flag) { return name == flag && !value; };

        if (is_flag("--inside-grid")) {
            result.inside_grid = true;
        } else if (is_flag("--crlf")) {
            result.crlf = true;
        } else if (name == "--bytes" || name == "--blocks" || name == "--bodies" || name == "--seed") {
            const auto text = take_value();
            if (!text)
                return std::nullopt;
            // Only a byte count may carry a suffix, so "--blocks 2K" fails on the leftover K.
            const auto number = parse_count(*text, name == "--bytes");
            if (!number)
                return std::nullopt;
            if (name == "--bytes")
                result.bytes = *number;
            else if (name == "--blocks")
                result.blocks = *number;
            else if (name == "--bodies")
                result.bodies = *number;
            else
                result.seed = *number;
        } else if (name == "--style") {
            const auto text = take_value();
            if (!text)
                return std::nullopt;
            bool known = false;
            for (const layout* entry : layouts) {
                if (*text == entry->name) {
                    result.style = entry;
                    known = true;
                }
            }
            if (!known)
                return std::nullopt;
        } else if (name == "--output") {
            const auto text = take_value();
            if (!text || text->empty())
                return std::nullopt;
            result.output = std::string{*text};
        } else {
            return std::nullopt;
        }
    }
    // The two are equal when both or neither were given. Presence is what counts, so "--blocks 0"
    // is valid and yields the opening lines alone.
    if (result.bytes.has_value() == result.blocks.has_value())
        return std::nullopt;
    return result;
}

constexpr u64 block_interval = 1000;

// Writes one header line and then one record per body, all at the same time value. Every line
// takes its own reservation, because reserving may flush the buffer and move the write position; a
// pointer kept from an earlier line would be stale.
void write_block(output_sink& sink, random_source& random, const options& settings, u64 block)
{
    const line_context line{random, settings.crlf ? "\r\n" : "\n"};
    const u64 time = block * block_interval;
    const block_start start{time, from_fixed(time, 0, nullptr), settings.bodies};
    sink.commit(settings.style->header(sink.reserve_line(), line, start));

    // Integer division: 1000 bodies give 100 planets, and fewer than 10 give none.
    const u64 planets = settings.bodies / 10;
    for (u64 index = 0; index < settings.bodies; ++index) {
        const orbit body = draw_orbit(random, index, planets, settings.inside_grid);
        sink.commit(settings.style->record(sink.reserve_line(), line, body));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Help is recognised only as the sole argument; beside others it is an unknown option and ends
    // in status 2.
    if (argc == 2 && (std::string_view{argv[1]} == "--help" || std::string_view{argv[1]} == "-h")) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    const auto parsed = parse_arguments(argc, argv);
    if (!parsed) {
        std::fputs(usage_text().c_str(), stderr);
        return 2;
    }
    const options& settings = *parsed;

    std::FILE* stream = stdout;
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);  // the line ends are the style's, untranslated
#endif
    std::string sink_name = "standard output";
    if (!settings.output.empty() && settings.output != "-") {
        // Binary mode keeps the C library from translating line ends, matching the setting made
        // for standard output.
        stream = std::fopen(settings.output.c_str(), "wb");
        if (stream == nullptr) {
            std::fprintf(stderr, "snapshot_generator: cannot create %s: %s\n", settings.output.c_str(),
                         std::strerror(errno));
            return 1;
        }
        sink_name = settings.output;
    }
    // The sink changes the stream's buffering, which must happen before anything is written to
    // that stream.
    output_sink sink(stream, sink_name);

    const std::string_view line_end = settings.crlf ? "\r\n" : "\n";
    // Both opening lines share this one reservation, so together they must fit in line_reserve
    // bytes.
    char* out = sink.reserve_line();
    out = put_text(out, " synthetic orbit snapshots: style ");
    out = put_text(out, settings.style->name);
    out = put_text(out, ", seed ");
    out = put_unsigned(out, settings.seed, 0);
    out = put_text(out, settings.inside_grid ? ", inside grid" : "");
    out = put_text(out, line_end);
    out = put_text(out, " time bodies / identifier a e i x4 x5 x6");
    sink.commit(put_text(out, line_end));

    // Seeded once for the whole run: each block continues the sequence, so blocks differ yet the
    // same arguments repeat them.
    random_source random(settings.seed);
    // The size is tested between blocks, so the output ends on a whole block and may pass the
    // target by part of one. The count includes the opening lines and text still in the buffer.
    // With "--blocks 2", blocks 0 and 1 are written.
    for (u64 block = 0;; ++block) {
        // A size target always yields at least one block: a header-only file is never what a size asks for.
        if (settings.blocks ? block >= *settings.blocks : block > 0 && sink.bytes_so_far() >= *settings.bytes) {
            break;
        }
        write_block(sink, random, settings, block);
    }
    // The sink has no destructor that flushes, so without this call the last partly filled buffer
    // would be lost. A failure here exits with status 1 and never reaches the return.
    sink.close();
    return 0;
}
