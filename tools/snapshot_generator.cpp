// Writes a synthetic orbit snapshot file for benchmarks and large-input tests.
//
// Every real is built as a decimal digit string from integers alone (no floating
// point, no maths library), so the same arguments give the same bytes whatever
// the compiler, its floating-point contraction rules or the C library.

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using u64 = std::uint64_t;

constexpr std::string_view usage_text =
    "usage: snapshot_generator (--bytes N[K|M|G] | --blocks B) [--bodies M] [--seed S]\n"
    "                          [--style STYLE] [--output PATH] [--inside-grid] [--crlf]\n"
    "styles: long      17-digit E format in fixed fields\n"
    "        short     short fixed decimals, single blanks\n"
    "        moving    17 significant digits in fields of 26, the point moving with the\n"
    "                  magnitude, E form with a 3-digit exponent below 0.1\n"
    "        shortest  as few digits as each value needs, single blanks\n"
    "        shortest-comma, shortest-semicolon  the same, apart by ', ' or ';'\n"
    "        column    one value per line\n"
    "        hostile   every free-format feature, mixed from line to line\n";

// The layouts of the body records, as integrators write them.
enum class style {
    long_fields,
    short_decimals,
    moving_point,
    shortest,
    shortest_comma,
    shortest_semicolon,
    column,
    hostile
};

constexpr std::pair<std::string_view, style> style_names[] = {
    {"long", style::long_fields},
    {"short", style::short_decimals},
    {"moving", style::moving_point},
    {"shortest", style::shortest},
    {"shortest-comma", style::shortest_comma},
    {"shortest-semicolon", style::shortest_semicolon},
    {"column", style::column},
    {"hostile", style::hostile},
};

constexpr std::array<u64, 20> powers_of_ten = [] {
    std::array<u64, 20> table{};
    u64 value = 1;
    for (auto& entry : table) {
        entry = value;
        value *= 10;  // wraps after 10^19, which is never stored
    }
    return table;
}();

u64 mul_hi(u64 a, u64 b)
{
    // Portable 64x64 -> high 64 bits; avoids the non-standard 128-bit type.
    const u64 a_lo = a & 0xffffffffU;
    const u64 a_hi = a >> 32;
    const u64 b_lo = b & 0xffffffffU;
    const u64 b_hi = b >> 32;
    const u64 lo_lo = a_lo * b_lo;
    const u64 hi_lo = a_hi * b_lo;
    const u64 lo_hi = a_lo * b_hi;
    const u64 hi_hi = a_hi * b_hi;
    const u64 cross = (lo_lo >> 32) + (hi_lo & 0xffffffffU) + lo_hi;
    return hi_hi + (hi_lo >> 32) + (cross >> 32);
}

class random_source {
public:
    explicit random_source(u64 seed)
    {
        for (auto& word : state_)
            word = splitmix64(seed);
    }

    u64 next()
    {
        const u64 result = std::rotl(state_[1] * 5, 7) * 9;
        const u64 shifted = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= shifted;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

    // Unbiased integer in [0, range), range > 0; multiply-and-reject keeps divisions rare.
    u64 below(u64 range)
    {
        u64 x = next();
        u64 low = x * range;
        if (low < range) {
            const u64 threshold = (0 - range) % range;
            while (low < threshold) {
                x = next();
                low = x * range;
            }
        }
        return mul_hi(x, range);
    }

    // True with probability percent / 100.
    bool chance(u64 percent) { return below(100) < percent; }

private:
    static u64 splitmix64(u64& seed)
    {
        u64 z = (seed += 0x9e3779b97f4a7c15U);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
        return z ^ (z >> 31);
    }

    std::array<u64, 4> state_{};
};

constexpr int significant_digits = 17;
constexpr u64 smallest_mantissa = 10'000'000'000'000'000U;  // 10^16

// Value = -(negative) * mantissa * 10^exponent; mantissa has exactly 17 digits or is 0.
struct decimal_real {
    u64 mantissa = 0;
    int exponent = 0;
    bool negative = false;
};

// Number of decimal digits of a non-zero value.
int digit_count(u64 value)
{
    const int estimate = static_cast<int>((std::bit_width(value) * 1233) >> 12);  // 1233 / 4096 ~ log10(2)
    return estimate + (value >= powers_of_ten[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// Constant divisors for the usual cases let the compiler multiply instead of divide.
u64 divide_by_pow10(u64 value, int power)
{
    switch (power) {
    case 0: return value;
    case 1: return value / 10;
    case 2: return value / 100;
    case 3: return value / 1000;
    case 9: return value / 1'000'000'000;
    case 10: return value / 10'000'000'000;
    default: return value / powers_of_ten[static_cast<std::size_t>(power)];
    }
}

// Turns the fixed-point value units * 10^-decimals into 17 significant digits,
// truncating surplus digits (so no bound of the drawn range is ever crossed) and,
// when filler is given, topping up short values with random digits so that every
// printed digit looks like a genuine double's.
decimal_real from_fixed(u64 units, int decimals, random_source* filler)
{
    decimal_real result;
    if (units == 0)
        return result;
    const int digits = digit_count(units);
    if (digits >= significant_digits) {
        const int surplus = digits - significant_digits;
        result.mantissa = divide_by_pow10(units, surplus);
        result.exponent = surplus - decimals;
    } else {
        const int missing = significant_digits - digits;
        result.mantissa = units * powers_of_ten[static_cast<std::size_t>(missing)];
        if (filler != nullptr)
            result.mantissa += filler->below(powers_of_ten[static_cast<std::size_t>(missing)]);
        result.exponent = -decimals - missing;
    }
    return result;
}

// Uniform in [low_units, low_units + width_units) * 10^-decimals; the sum must fit in 64 bits.
decimal_real uniform_real(random_source& random, u64 low_units, u64 width_units, int decimals)
{
    return from_fixed(low_units + random.below(width_units), decimals, &random);
}

// Density proportional to 1/x over [10^first_decade, 10^end_decade): a uniform decade,
// then a mantissa in [1, 10) accepted with probability 1/mantissa.
decimal_real log_uniform_real(random_source& random, int first_decade, int end_decade)
{
    const int decade = first_decade + static_cast<int>(random.below(static_cast<u64>(end_decade - first_decade)));
    u64 mantissa = 0;
    do {
        mantissa = smallest_mantissa + random.below(9 * smallest_mantissa);
    } while (mul_hi(random.next(), mantissa) >= smallest_mantissa);
    return decimal_real{mantissa, decade - (significant_digits - 1), false};
}

struct options {
    std::optional<u64> bytes;
    std::optional<u64> blocks;
    u64 bodies = 1000;
    u64 seed = 1;
    style layout = style::long_fields;
    std::string_view style_name = "long";
    std::string output;
    bool inside_grid = false;
    bool crlf = false;
};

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
        if (factor != 1)
            text.remove_suffix(1);
    }
    u64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    if (value > UINT64_MAX / factor)
        return std::nullopt;
    return value * factor;
}

std::optional<options> parse_arguments(int argc, char** argv)
{
    options result;
    for (int index = 1; index < argc; ++index) {
        std::string_view name = argv[index];
        std::optional<std::string_view> value;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto take_value = [&]() -> std::optional<std::string_view> {
            if (value)
                return value;
            if (index + 1 >= argc)
                return std::nullopt;
            return std::string_view{argv[++index]};
        };
        const auto is_flag = [&](std::string_view flag) { return name == flag && !value; };

        if (is_flag("--inside-grid")) {
            result.inside_grid = true;
        } else if (is_flag("--crlf")) {
            result.crlf = true;
        } else if (name == "--bytes" || name == "--blocks" || name == "--bodies" || name == "--seed") {
            const auto text = take_value();
            if (!text)
                return std::nullopt;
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
            for (const auto& [style_name, layout] : style_names) {
                if (*text == style_name) {
                    result.layout = layout;
                    result.style_name = style_name;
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
    if (result.bytes.has_value() == result.blocks.has_value())
        return std::nullopt;
    return result;
}

// Collects text in a large buffer and hands it to the kernel in big writes.
class output_sink {
public:
    static constexpr std::size_t capacity = std::size_t{4} << 20;
    // Longer than any line this program writes, so one reservation covers a line.
    static constexpr std::size_t line_reserve = 512;

    output_sink(std::FILE* stream, std::string name) : stream_(stream), name_(std::move(name))
    {
        // This buffer is the only one: the stream hands each flush straight on.
        std::setvbuf(stream_, nullptr, _IONBF, 0);
        buffer_.resize(capacity);
    }

    char* reserve_line()
    {
        if (capacity - used_ < line_reserve)
            flush();
        return buffer_.data() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    u64 bytes_so_far() const { return written_ + used_; }

    void flush()
    {
        if (std::fwrite(buffer_.data(), 1, used_, stream_) != used_)
            fail("write");
        written_ += used_;
        used_ = 0;
    }

    void close()
    {
        flush();
        if (stream_ == stdout ? std::fflush(stream_) != 0 : std::fclose(stream_) != 0)
            fail("close");
    }

private:
    [[noreturn]] void fail(const char* action) const
    {
        std::fprintf(stderr, "snapshot_generator: %s failed on %s: %s\n", action, name_.c_str(), std::strerror(errno));
        std::exit(1);
    }

    std::FILE* stream_;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    u64 written_ = 0;
};

char* put_text(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* put_blanks(char* out, int count)
{
    for (; count > 0; --count)
        *out++ = ' ';
    return out;
}

// The formatters below write straight into the sink's reserved line (which has
// room to spare), since small variable-length copies dominated the run time.

char* put_unsigned(char* out, u64 value, int width)
{
    out = put_blanks(out, width - digit_count(value | 1));
    return std::to_chars(out, out + 20, value).ptr;
}

// d.ddddddddddddddddE+xx, right-aligned in width.
char* put_scientific(char* out, const decimal_real& value, int width)
{
    const bool minus = value.negative && value.mantissa != 0;
    const int power = value.mantissa == 0 ? 0 : value.exponent + (significant_digits - 1);
    const unsigned magnitude = static_cast<unsigned>(power < 0 ? -power : power);
    const int length = (minus ? 1 : 0) + significant_digits + 1 + 2 + (magnitude >= 100 ? 3 : 2);
    out = put_blanks(out, width - length);
    if (minus)
        *out++ = '-';
    if (value.mantissa == 0) {
        std::memset(out, '0', significant_digits + 1);
    } else {
        std::to_chars(out + 1, out + 1 + significant_digits, value.mantissa);
        out[0] = out[1];
    }
    out[1] = '.';
    out += significant_digits + 1;
    *out++ = 'E';
    *out++ = power < 0 ? '-' : '+';
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 3, magnitude).ptr;
}

// Fixed decimals chosen so the value shows `significant` digits counting the
// leading zero of values below one, truncated like from_fixed; the values this
// program draws stay far below the 10^15 where the arithmetic would overflow.
char* put_fixed(char* out, const decimal_real& value, int significant)
{
    const int power = value.mantissa == 0 ? 0 : value.exponent + (significant_digits - 1);
    const int integer_digits = power >= 0 ? power + 1 : 1;
    const int decimals = std::max(significant - integer_digits, 1);
    const int shift = value.exponent + decimals;
    u64 units = 0;
    if (shift >= 0)
        units = value.mantissa * powers_of_ten[static_cast<std::size_t>(shift)];
    else if (-shift < 20)
        units = divide_by_pow10(value.mantissa, -shift);

    if (value.negative && units != 0)
        *out++ = '-';
    const int digits = digit_count(units | 1);
    if (digits <= decimals) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<std::size_t>(decimals - digits));
        out += decimals - digits;
        return std::to_chars(out, out + 20, units).ptr;
    }
    char* const end = std::to_chars(out, out + 20, units).ptr;
    for (char* moved = end; moved != end - decimals; --moved)
        *moved = moved[-1];
    end[-decimals] = '.';
    return end + 1;
}

// The power of ten of the leading digit.
int leading_power(const decimal_real& value)
{
    return value.mantissa == 0 ? 0 : value.exponent + (significant_digits - 1);
}

// 17 significant digits, right-aligned in width: F form with the point where
// the magnitude puts it, E form with a three-digit exponent below 0.1.
char* put_moving_point(char* out, const decimal_real& value, int width)
{
    char text[40];
    char* end = text;
    const int power = leading_power(value);
    if (value.negative && value.mantissa != 0)
        *end++ = '-';
    char digits[significant_digits + 1];
    if (value.mantissa == 0)
        std::memset(digits, '0', significant_digits);
    else
        std::to_chars(digits, digits + significant_digits, value.mantissa);
    if (value.mantissa != 0 && power < -1) {
        *end++ = digits[0];
        *end++ = '.';
        end = put_text(end, std::string_view(digits + 1, significant_digits - 1));
        *end++ = 'E';
        *end++ = '-';
        const int magnitude = -power;
        *end++ = static_cast<char>('0' + magnitude / 100);
        *end++ = static_cast<char>('0' + magnitude / 10 % 10);
        *end++ = static_cast<char>('0' + magnitude % 10);
    } else if (power < 0) {
        end = put_text(end, "0.");
        end = put_text(end, std::string_view(digits, significant_digits));
    } else {
        end = put_text(end, std::string_view(digits, static_cast<std::size_t>(power + 1)));
        *end++ = '.';
        end = put_text(end,
                       std::string_view(digits + power + 1, static_cast<std::size_t>(significant_digits - power - 1)));
    }
    out = put_blanks(out, width - static_cast<int>(end - text));
    return put_text(out, std::string_view(text, static_cast<std::size_t>(end - text)));
}

// The value cut to `kept` significant digits and written with no digit more
// than it needs: plain decimals from 1e-4 to 1e16, else d.ddde-05.
char* put_shortest(char* out, const decimal_real& value, int kept)
{
    if (value.mantissa == 0)
        return put_text(out, "0");
    char digits[significant_digits + 1];
    std::to_chars(digits, digits + significant_digits, value.mantissa);
    int count = kept;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const int power = leading_power(value);
    if (value.negative)
        *out++ = '-';
    if (power < -4 || power >= 16) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            out = put_text(out, std::string_view(digits + 1, static_cast<std::size_t>(count - 1)));
        }
        out = put_text(out, power < 0 ? "e-" : "e+");
        const int magnitude = power < 0 ? -power : power;
        if (magnitude < 10)
            *out++ = '0';
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (power < 0) {
        out = put_text(out, "0.");
        for (int zeros = -power - 1; zeros > 0; --zeros)
            *out++ = '0';
        return put_text(out, std::string_view(digits, static_cast<std::size_t>(count)));
    }
    if (count <= power + 1) {
        out = put_text(out, std::string_view(digits, static_cast<std::size_t>(count)));
        for (int zeros = power + 1 - count; zeros > 0; --zeros)
            *out++ = '0';
        return out;
    }
    out = put_text(out, std::string_view(digits, static_cast<std::size_t>(power + 1)));
    *out++ = '.';
    return put_text(out, std::string_view(digits + power + 1, static_cast<std::size_t>(count - power - 1)));
}

// Significant digits of a shortest value: mostly 17 and 16, as doubles need, some fewer.
int shortest_digits(random_source& random)
{
    const u64 pick = random.below(10);
    return pick < 5 ? 17 : pick < 8 ? 16 : 1 + static_cast<int>(random.below(15));
}

struct orbit {
    u64 identifier = 0;
    std::array<decimal_real, 6> values;  // a, e, i, x4, x5, x6
};

constexpr u64 hyperbolic_percent = 3;

orbit draw_orbit(random_source& random, u64 index, u64 planets, bool inside_grid)
{
    orbit body;
    auto& [a, e, i, x4, x5, x6] = body.values;
    if (index < planets) {
        body.identifier = 1 + index % 9;
        a = log_uniform_real(random, 0, 2);
        e = uniform_real(random, 0, powers_of_ten[18], 19);  // [0, 0.1)
        i = uniform_real(random, 0, powers_of_ten[19], 18);  // [0, 10)
    } else {
        body.identifier = 10 + (index - planets);
        if (random.chance(hyperbolic_percent)) {
            if (inside_grid) {
                // The short style keeps 8 digits of a, so 100.0000x would print as -100.
                do {
                    a = log_uniform_real(random, 2, 5);
                } while (a.exponent == 2 - (significant_digits - 1) &&
                         a.mantissa < smallest_mantissa + powers_of_ten[9]);
            } else {
                a = log_uniform_real(random, 0, 5);
            }
            a.negative = true;
            e = uniform_real(random, powers_of_ten[19], 3 * powers_of_ten[18], 19);  // [1, 1.3)
        } else {
            a = log_uniform_real(random, 0, 5);
            e = uniform_real(random, 0, powers_of_ten[19], 19);  // [0, 1)
        }
        i = uniform_real(random, 0, 18 * powers_of_ten[18], 17);  // [0, 180)
    }
    x4 = uniform_real(random, 0, 36 * powers_of_ten[17], 16);  // [0, 360)
    x5 = uniform_real(random, 0, 36 * powers_of_ten[17], 16);
    x6 = uniform_real(random, 0, 36 * powers_of_ten[17], 16);
    return body;
}

constexpr u64 block_interval = 1000;

// A real in one of the forms an integrator may write, for the hostile mix:
// shortest, moving point, short fixed, or with a D or d exponent letter.
char* put_any_form(char* out, random_source& random, const decimal_real& value)
{
    switch (random.below(5)) {
    case 0: return put_moving_point(out, value, 0);
    case 1: return put_fixed(out, value, 7);
    case 2: {
        char* start = out;
        out = put_scientific(out, value, 0);
        for (char* p = start; p != out; ++p)
            if (*p == 'E')
                *p = random.chance(50) ? 'D' : 'd';
        return out;
    }
    default: return put_shortest(out, value, shortest_digits(random));
    }
}

char* put_one_of(char* out, random_source& random, std::initializer_list<std::string_view> texts)
{
    return put_text(out, texts.begin()[random.below(texts.size())]);
}

// One body record with every free-format feature, any of them on any line:
// blanks, TABs, commas, semicolons, lone CRs, values split over lines, null
// values, repeat counts, a slash, text after the last value, blank lines,
// LF and CR LF.
char* put_hostile_record(char* out, random_source& random, const orbit& body)
{
    const bool nulls = random.chance(50);  // else the record may spread over lines
    if (random.chance(5))
        out = put_one_of(out, random, {"\n", "   \r\n", "\t\n"});
    out = put_blanks(out, static_cast<int>(random.below(4)));
    out = put_unsigned(out, body.identifier, 0);
    auto separator = [&] {
        if (!nulls && random.chance(10))
            return put_one_of(out, random, {"\n  ", "\r\n", ",\n", "\n, ", " \r\n\t"});
        return put_one_of(out, random, {" ", "\t", ", ", ",", ";", " ; ", "  ", " \t", " \r "});
    };
    const int written = nulls ? 3 : 6;
    for (int k = 0; k < written; ++k) {
        out = separator();
        out = put_any_form(out, random, body.values[static_cast<std::size_t>(k)]);
    }
    if (nulls) {
        switch (random.below(6)) {
        case 0: out = put_text(out, " /"); break;  // x4, x5, x6 keep their values
        case 1: out = put_text(out, " 3*"); break;  // three null values
        case 2: out = put_text(out, ",,, 7.5"); break;  // x4 and x5 null
        case 3: out = put_text(out, "; 2*1.25 9"); break;  // a repeat count
        default:
            for (int k = 3; k < 6; ++k) {
                out = separator();
                out = put_any_form(out, random, body.values[static_cast<std::size_t>(k)]);
            }
        }
    }
    if (random.chance(10))
        out = put_one_of(out, random, {"  ! note", "\t12 more", " , junk"});
    return put_text(out, random.chance(50) ? "\r\n" : "\n");
}

void write_block(output_sink& sink, random_source& random, const options& settings, u64 block)
{
    const std::string_view line_end = settings.crlf ? "\r\n" : "\n";
    const u64 time = block * block_interval;
    const decimal_real time_value = from_fixed(time, 0, nullptr);
    const std::string_view shortest_separator = settings.layout == style::shortest_comma       ? ", "
                                                : settings.layout == style::shortest_semicolon ? ";"
                                                                                               : " ";

    char* out = sink.reserve_line();
    switch (settings.layout) {
    case style::long_fields:
        out = put_scientific(out, time_value, 23);
        out = put_unsigned(out, settings.bodies, 9);
        break;
    case style::short_decimals:
        out = put_unsigned(out, time, 0);
        out = put_text(out, ".0 ");
        out = put_unsigned(out, settings.bodies, 0);
        break;
    case style::moving_point:
        out = put_moving_point(out, time_value, 26);
        out = put_unsigned(out, settings.bodies, 12);
        break;
    case style::shortest:
    case style::shortest_comma:
    case style::shortest_semicolon:
        out = put_shortest(out, time_value, 17);
        out = put_text(out, shortest_separator);
        out = put_unsigned(out, settings.bodies, 0);
        break;
    case style::column:
        out = put_shortest(out, time_value, 17);
        out = put_text(out, line_end);
        out = put_unsigned(out, settings.bodies, 0);
        break;
    case style::hostile:
        out = put_any_form(out, random, time_value);
        out = put_one_of(out, random, {", ", ";", " ", "\t", " ,"});
        out = put_unsigned(out, settings.bodies, 0);
        break;
    }
    sink.commit(put_text(out, line_end));

    const u64 planets = settings.bodies / 10;
    for (u64 index = 0; index < settings.bodies; ++index) {
        const orbit body = draw_orbit(random, index, planets, settings.inside_grid);
        out = sink.reserve_line();
        switch (settings.layout) {
        case style::long_fields:
            out = put_unsigned(out, body.identifier, 8);
            for (const auto& value : body.values) {
                *out++ = ' ';
                out = put_scientific(out, value, 23);
            }
            break;
        case style::short_decimals:
            out = put_unsigned(out, body.identifier, 4);
            for (std::size_t column = 0; column < body.values.size(); ++column) {
                *out++ = ' ';
                out = put_fixed(out, body.values[column], column == 0 ? 8 : 7);
            }
            break;
        case style::moving_point:
            out = put_unsigned(out, body.identifier, 12);
            for (const auto& value : body.values)
                out = put_moving_point(out, value, 26);
            break;
        case style::shortest:
        case style::shortest_comma:
        case style::shortest_semicolon:
            out = put_unsigned(out, body.identifier, 0);
            for (const auto& value : body.values) {
                out = put_text(out, shortest_separator);
                out = put_shortest(out, value, shortest_digits(random));
            }
            break;
        case style::column:
            out = put_unsigned(out, body.identifier, 0);
            for (const auto& value : body.values) {
                out = put_text(out, line_end);
                out = put_shortest(out, value, shortest_digits(random));
            }
            break;
        case style::hostile: sink.commit(put_hostile_record(out, random, body)); continue;
        }
        sink.commit(put_text(out, line_end));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string_view{argv[1]} == "--help" || std::string_view{argv[1]} == "-h")) {
        std::fputs(usage_text.data(), stdout);
        return 0;
    }
    const auto parsed = parse_arguments(argc, argv);
    if (!parsed) {
        std::fputs(usage_text.data(), stderr);
        return 2;
    }
    const options& settings = *parsed;

    std::FILE* stream = stdout;
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);  // the line ends are the style's, untranslated
#endif
    std::string sink_name = "standard output";
    if (!settings.output.empty() && settings.output != "-") {
        stream = std::fopen(settings.output.c_str(), "wb");
        if (stream == nullptr) {
            std::fprintf(stderr, "snapshot_generator: cannot create %s: %s\n", settings.output.c_str(),
                         std::strerror(errno));
            return 1;
        }
        sink_name = settings.output;
    }
    output_sink sink(stream, sink_name);

    const std::string_view line_end = settings.crlf ? "\r\n" : "\n";
    char* out = sink.reserve_line();
    out = put_text(out, " synthetic orbit snapshots: style ");
    out = put_text(out, settings.style_name);
    out = put_text(out, ", seed ");
    out = put_unsigned(out, settings.seed, 0);
    out = put_text(out, settings.inside_grid ? ", inside grid" : "");
    out = put_text(out, line_end);
    out = put_text(out, " time bodies / identifier a e i x4 x5 x6");
    sink.commit(put_text(out, line_end));

    random_source random(settings.seed);
    for (u64 block = 0;; ++block) {
        // A size target always yields at least one block: a header-only file is never what a size asks for.
        if (settings.blocks ? block >= *settings.blocks : block > 0 && sink.bytes_so_far() >= *settings.bytes) {
            break;
        }
        write_block(sink, random, settings, block);
    }
    sink.close();
    return 0;
}
