/*
 * Turns a count table into one SVG string, built by appending text in drawing order. The counts
 * are first added up into one panel per pair of axes, then the least and greatest non-zero cell
 * over the panels are found, and both the cells and the colour bar are coloured from that one pair
 * of limits. Each panel maps axis values linearly onto a fixed plot area, while colour follows the
 * logarithm of the count. The limits must therefore be known before the first cell is drawn, and
 * zero cells are kept out of the logarithm by a colour of their own.
 */
#include "heat_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace estados::mapa {
namespace {

// The page, in SVG units (pixels at 100%).
constexpr double title_height = 44;
constexpr double panel_title_height = 26;
constexpr double left_margin = 64;
constexpr double plot_width = 360;
constexpr double plot_height = 300;
constexpr double right_gap = 24;
constexpr double bottom_margin = 66;
constexpr double bar_space = 120;
constexpr double bar_width = 22;
// The bar is drawn as this many flat strips, each 300 / 64 = 4.6875 units high; more strips give a
// smoother bar and a longer file.
constexpr int bar_steps = 64;

/// A polynomial fit of a perceptually uniform palette (dark blue-violet to
/// yellow, lightness rising evenly), t from 0 to 1.
void palette(double t, double rgb[3])
{
    // Row k holds the red, green and blue coefficients of t to the power k, so row 0 is the colour
    // at t = 0.
    static constexpr double c[7][3] = {
        {0.2777273272234177, 0.005407344544966578, 0.3340998053353061},
        {0.1050930431085774, 1.404613529898575, 1.384590162594685},
        {-0.3308618287255563, 0.214847559468213, 0.09509516302823659},
        {-4.634230498983486, -5.799100973351585, -19.33244095627987},
        {6.228269936347081, 14.17993336680509, 56.69055260068105},
        {4.776384997670288, -13.74514537774601, -65.35303263337234},
        {-5.435455855934631, 4.645852612178535, 26.3124352495832},
    };
    for (int k = 0; k < 3; ++k) {
        // Horner's scheme: start from the sixth-power coefficient, then multiply by t and add the
        // next lower one, down to the constant.
        double value = c[6][k];
        for (int power = 5; power >= 0; --power)
            value = value * t + c[power][k];
        // The fit may stray slightly outside 0 to 1 near the ends, and colour_at needs channels
        // that fit in two hex digits.
        rgb[k] = std::clamp(value, 0.0, 1.0);
    }
}

// Clamps t, evaluates the palette and rounds each channel to 0..255. At t = 0 the channels 0.2777,
// 0.0054 and 0.3341 become 71, 1 and 85, which gives "#470155".
colour_text colour_at(double t)
{
    double rgb[3];
    palette(std::clamp(t, 0.0, 1.0), rgb);
    // Exactly '#', six hex digits and the terminating zero; the clamped channels keep the text
    // from growing past that.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(std::lround(rgb[0] * 255)),
                  static_cast<unsigned>(std::lround(rgb[1] * 255)), static_cast<unsigned>(std::lround(rgb[2] * 255)));
    return text;
}

// Writes a coordinate or length with two decimals, so positions are rounded to a hundredth of a
// unit and the file stays compact.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

/// 1234567 as "1,234,567".
std::string grouped(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // A comma goes in where a multiple of three characters is still to come: for 1234567 that
        // is before k = 1 and k = 4. The test for '-' stops -123456 from becoming "-,123,456".
        if (k > 0 && digits[k - 1] != '-' && (digits.size() - k) % 3 == 0)
            out += ',';
        out += digits[k];
    }
    return out;
}

/// The text as XML character data; bytes that are not printable ASCII (a
/// file name may hold any) become '?', so that the document stays well formed.
std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            out += '?';
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Quotes are escaped too, which lets the result stand inside a double-quoted attribute as
        // well as in character data.
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

/// The footnote's type: its size, a width per character that no text of
/// these notes exceeds on average in the fonts named (DejaVu Sans is the
/// widest), and the distance between its lines.
constexpr double note_font_size = 10;
constexpr double note_character_width = 6.2;
constexpr double note_line_height = 13;

/// `text` broken at blanks into lines of at most `width` units.
std::vector<std::string> wrapped(std::string_view text, double width)
{
    // At least one character per line, however small the width. A width of 440 units gives 440 /
    // 6.2, cut down to 70 characters.
    const auto most = static_cast<std::size_t>(std::max(1.0, width / note_character_width));
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        // The 1 is the blank that would join the word to the line. A word longer than the limit is
        // not split: it gets a line to itself, and the test for an empty line keeps an empty line
        // from being pushed before it.
        if (!line.empty() && line.size() + 1 + word.size() > most) {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // word is appended.
            line.clear();
        }
        line.append(line.empty() ? "" : " ").append(word);
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

/// One two-axis map: counts over `x` (horizontal) and `y` (vertical).
struct panel {
    // Both pointers borrow from the layout's axes, so the layout must outlive the panel.
    const table_axis* x;
    const table_axis* y;
    std::string heading;
    std::vector<std::int64_t> counts;  // x index * y cells + y index; a lower bound where `beyond`
    std::vector<bool> beyond;  // a count of the table was asterisks
};

/// What a count written as asterisks is taken as: the least it can be.
constexpr std::int64_t least_beyond_field = 10'000'000'000;

// Edges lie half a cell outside the first and last centres: ten cells 0.1 wide with centres from
// 0.05 to 0.95 span 0 to 1.
double lower_edge(const table_axis& axis) { return axis.axis.centre_of(0) - axis.width / 2; }
double upper_edge(const table_axis& axis) { return axis.axis.centre_of(axis.axis.cell_count - 1) + axis.width / 2; }

/// Ticks at round values: 30 degrees for angles, else 1, 2 or 5 times a power of ten.
double tick_step(const table_axis& axis)
{
    if (axis.name == "i")
        return 30;
    // Aims at about five intervals and rounds the step up to the next round value. For a span of
    // 6, rough is 1.2 and power is 1, so 1 is too small and the step is 2, giving ticks at 0, 2, 4
    // and 6.
    const double rough = (upper_edge(axis) - lower_edge(axis)) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= rough)
            return step * power;
    return 10 * power;
}

// Prints a value with just the decimals its step needs: none for a step of 2, two for 0.05, three
// for 0.001. The tooltips pass 0.001 as the step simply to get three decimals.
std::string tick_label(double value, double step)
{
    // The 1e-9 guards against a logarithm that comes out a hair below a whole number, which floor
    // would turn into one decimal too many.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    // Also catches the tiny remainder that repeated addition of the step can leave where zero is
    // meant. With a lower edge of -0.1 and a step of 2, the first tick is a negative zero, which
    // would print as "-0".
    if (std::fabs(value) < step / 2)
        value = 0.0;  // never "-0"
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Draws the heading, the cells, the frame, the ticks and the axis labels of one panel, with (left,
// top) as the plot area's upper left corner. Headings and labels fall outside that area, in the
// margins the caller leaves. `least` and `most` are the limits of the whole picture, not of this
// panel.
void draw_panel(std::string& svg, const panel& p, double left, double top, std::int64_t least, std::int64_t most)
{
    const double x0 = lower_edge(*p.x), x1 = upper_edge(*p.x);
    const double y0 = lower_edge(*p.y), y1 = upper_edge(*p.y);
    auto x_at = [&](double v) { return left + (v - x0) / (x1 - x0) * plot_width; };
    // SVG's y grows downwards, so the scale is flipped: y0 lands on the bottom edge of the plot
    // and y1 on its top.
    auto y_at = [&](double v) { return top + plot_height - (v - y0) / (y1 - y0) * plot_height; };

    svg += "<text x=\"" + number(left + plot_width / 2) + "\" y=\"" + number(top - 9) +
           "\" text-anchor=\"middle\" font-size=\"13\">" + escaped(p.heading) + "</text>\n";
    // Asks the renderer for sharp edges, since antialiasing could leave faint seams between
    // touching cells.
    svg += "<g shape-rendering=\"crispEdges\">\n";
    const int x_cells = p.x->axis.cell_count;
    const int y_cells = p.y->axis.cell_count;
    for (int ix = 0; ix < x_cells; ++ix) {
        for (int iy = 0; iy < y_cells; ++iy) {
            const std::int64_t count = p.counts[static_cast<std::size_t>(ix * y_cells + iy)];
            const bool beyond = p.beyond[static_cast<std::size_t>(ix * y_cells + iy)];
            const double cx = p.x->axis.centre_of(ix);
            const double cy = p.y->axis.centre_of(iy);
            const double left_edge = x_at(cx - p.x->width / 2), right_edge = x_at(cx + p.x->width / 2);
            // Because of the flip, the cell's upper value gives its top edge; swapping the two
            // would make the height negative.
            const double top_edge = y_at(cy + p.y->width / 2), bottom_edge = y_at(cy - p.y->width / 2);
            // Zero has no logarithm, so it must be caught here before colour_of_count is called.
            const std::string fill = count == 0 ? std::string(empty_colour) : colour_of_count(count, least, most);
            svg += "<rect class=\"cell\" x=\"" + number(left_edge) + "\" y=\"" + number(top_edge) + "\" width=\"" +
                   number(right_edge - left_edge) + "\" height=\"" + number(bottom_edge - top_edge) + "\" fill=\"" +
                   fill + "\" data-x=\"" + tick_label(cx, 0.001) + "\" data-y=\"" + tick_label(cy, 0.001) +
                   "\" data-count=\"" + std::to_string(count) + "\"><title>" + escaped(p.x->name) + " " +
                   tick_label(cx, 0.001) + ", " + escaped(p.y->name) + " " + tick_label(cy, 0.001) + ": " +
                   (beyond ? "more than 9,999,999,999" : grouped(count)) + "</title></rect>\n";
        }
    }
    svg += "</g>\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(plot_width) + "\" height=\"" +
           number(plot_height) + "\" fill=\"none\" stroke=\"#444\" stroke-width=\"1\"/>\n";

    // Ticks and their labels, then the axis labels.
    const double x_step = tick_step(*p.x);
    // Starts at the first multiple of the step at or above the lower edge. The 1e-9 allowances
    // keep a tick that falls on either edge from being lost to rounding.
    for (double v = std::ceil(x0 / x_step - 1e-9) * x_step; v <= x1 + 1e-9; v += x_step) {
        const double at = x_at(v);
        svg += "<line x1=\"" + number(at) + "\" y1=\"" + number(top + plot_height) + "\" x2=\"" + number(at) +
               "\" y2=\"" + number(top + plot_height + 5) + "\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + number(at) + "\" y=\"" + number(top + plot_height + 18) + "\" text-anchor=\"middle\">" +
               tick_label(v, x_step) + "</text>\n";
    }
    const double y_step = tick_step(*p.y);
    for (double v = std::ceil(y0 / y_step - 1e-9) * y_step; v <= y1 + 1e-9; v += y_step) {
        const double at = y_at(v);
        svg += "<line x1=\"" + number(left - 5) + "\" y1=\"" + number(at) + "\" x2=\"" + number(left) + "\" y2=\"" +
               number(at) + "\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + number(left - 8) + "\" y=\"" + number(at + 4) + "\" text-anchor=\"end\">" +
               tick_label(v, y_step) + "</text>\n";
    }
    svg += "<text x=\"" + number(left + plot_width / 2) + "\" y=\"" + number(top + plot_height + 40) +
           "\" text-anchor=\"middle\" font-size=\"13\">" + escaped(p.x->label) + "</text>\n";
    svg += "<text transform=\"translate(" + number(left - 46) + " " + number(top + plot_height / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">" + escaped(p.y->label) + "</text>\n";
}

void draw_colour_bar(std::string& svg, double left, double top, std::int64_t least, std::int64_t most)
{
    const double step_height = plot_height / bar_steps;
    svg += "<g shape-rendering=\"crispEdges\">\n";
    for (int k = 0; k < bar_steps; ++k) {
        // Each strip takes the colour of its middle, so the first one shows t = 0.5 / 64 and not
        // the exact end of the palette.
        const double t = (k + 0.5) / bar_steps;
        // Strips run from the bottom up, and the extra 0.5 of height makes each one overlap the
        // strip below, which hides gaps caused by rounding.
        svg += "<rect class=\"bar\" x=\"" + number(left) + "\" y=\"" +
               number(top + plot_height - (k + 1) * step_height) + "\" width=\"" + number(bar_width) + "\" height=\"" +
               number(step_height + 0.5) + "\" fill=\"" + colour_at(t) + "\"/>\n";
    }
    svg += "</g>\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(bar_width) + "\" height=\"" +
           number(plot_height) + "\" fill=\"none\" stroke=\"#444\"/>\n";
    // Labels at the ends and at the powers of ten between them.
    std::vector<std::int64_t> labels{least};
    // Only powers strictly between the ends are added, so no label appears twice: limits of 3 and
    // 2500 give 3, 10, 100, 1000 and 2500. The bound of a tenth of the greatest int64 keeps power
    // *= 10 from overflowing.
    for (std::int64_t power = 10; power < most && power <= std::numeric_limits<std::int64_t>::max() / 10; power *= 10)
        if (power > least)
            labels.push_back(power);
    if (most != least)
        labels.push_back(most);
    const double span = std::log(static_cast<double>(most)) - std::log(static_cast<double>(least));
    for (std::int64_t label : labels) {
        // Uses the same logarithmic position as colour_of_count, so a label stands beside the
        // colour its count gets. With equal limits the span is 0, and the single label goes to the
        // top, matching the t of 1 used there.
        const double t =
            span > 0 ? (std::log(static_cast<double>(label)) - std::log(static_cast<double>(least))) / span : 1.0;
        const double at = top + plot_height - t * plot_height;
        svg += "<line x1=\"" + number(left + bar_width) + "\" y1=\"" + number(at) + "\" x2=\"" +
               number(left + bar_width + 4) + "\" y2=\"" + number(at) + "\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + number(left + bar_width + 7) + "\" y=\"" + number(at + 4) + "\">" + grouped(label) +
               "</text>\n";
    }
    svg += "<text x=\"" + number(left) + "\" y=\"" + number(top - 9) + "\" font-size=\"13\">count</text>\n";
    // The empty cells' swatch.
    svg += "<rect class=\"empty\" x=\"" + number(left) + "\" y=\"" + number(top + plot_height + 14) + "\" width=\"" +
           number(bar_width) + "\" height=\"14\" fill=\"" + std::string(empty_colour) + "\" stroke=\"#444\"/>\n";
    svg += "<text x=\"" + number(left + bar_width + 7) + "\" y=\"" + number(top + plot_height + 25) +
           "\">0 (empty)</text>\n";
}

}  // namespace

// Needs a count above zero. The position is the count's share of the logarithmic range: with
// limits 1 and 10000, a count of 100 gives t = 0.5. Equal limits would divide by zero, so they
// take the top colour directly.
colour_text colour_of_count(std::int64_t count, std::int64_t least, std::int64_t most)
{
    if (most <= least)
        return colour_at(1.0);
    const double t = (std::log(static_cast<double>(count)) - std::log(static_cast<double>(least))) /
                     (std::log(static_cast<double>(most)) - std::log(static_cast<double>(least)));
    return colour_at(t);
}

std::string heat_map_svg(const count_table& table, const table_layout& layout, std::string_view name)
{
    const std::vector<table_axis>& axes = layout.axes();
    // The pairs of axes drawn, each summed over the others.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Two axes make a single map; otherwise the three pairs of axes 0, 1 and 2 are drawn, each
    // leaving one axis to be summed over.
    if (axes.size() == 2)
        pairs = {{0, 1}};
    else
        pairs = {{0, 1}, {0, 2}, {1, 2}};

    std::vector<panel> panels;
    std::int64_t total = 0;
    bool total_beyond = false;
    for (std::int64_t count : table.counts) {
        // The marker for an asterisk count is not itself a count, so it is swapped for the lower
        // bound before adding; the flag then makes the title say "more than".
        total += count == count_beyond_field ? least_beyond_field : count;
        total_beyond = total_beyond || count == count_beyond_field;
    }
    for (auto [x, y] : pairs) {
        panel p{&axes[x], &axes[y], {}, {}, {}};
        if (axes.size() > 2) {
            for (std::size_t k = 0; k < axes.size(); ++k)
                if (k != x && k != y)
                    p.heading = "summed over " + std::string(axes[k].name);
        }
        const auto y_cells = static_cast<std::size_t>(axes[y].axis.cell_count);
        p.counts.assign(static_cast<std::size_t>(axes[x].axis.cell_count) * y_cells, 0);
        p.beyond.assign(p.counts.size(), false);
        for (std::size_t cell = 0; cell < table.counts.size(); ++cell) {
            const std::vector<int> indices = layout.indices_of(cell);
            // Table cells that differ only in the axis left out reach the same slot and add up
            // there. With 18 y cells, x index 2 and y index 3 give slot 2 * 18 + 3 = 39, the order
            // in which draw_panel reads them.
            const std::size_t at =
                static_cast<std::size_t>(indices[x]) * y_cells + static_cast<std::size_t>(indices[y]);
            const bool beyond = table.counts[cell] == count_beyond_field;
            p.counts[at] += beyond ? least_beyond_field : table.counts[cell];
            // One asterisk count is enough to make the whole sum a lower bound, so the flag stays
            // set once raised.
            p.beyond[at] = p.beyond[at] || beyond;
        }
        panels.push_back(std::move(p));
    }

    // One pair of limits over the panels together, so the same colour means the same count in each
    // and one bar serves them all. Zero stands for "none found yet", which works because only
    // positive counts are looked at.
    std::int64_t least = 0, most = 0;
    for (const panel& p : panels)
        for (std::int64_t count : p.counts)
            if (count > 0) {
                least = least == 0 ? count : std::min(least, count);
                most = std::max(most, count);
            }
    if (most == 0)
        least = most = 1;  // an empty table: the bar still shows a scale

    // The cells that hold more than their edges say, in a note under the maps
    // wrapped within the picture.
    std::string open_cells;
    for (const table_axis& axis : axes) {
        if (axis.name == "q")
            open_cells += " The last q cell also holds every q of 6.1 AU or more, the first every q above -0.1 AU.";
        if (axis.name == "1/a")
            open_cells += " The last 1/a cell also holds every 1/a of 0.21 or more, the first every 1/a above -0.01.";
        if (axis.name == "i")
            open_cells += " The first i cell also holds i above -10 degrees.";
    }
    const double panel_width = left_margin + plot_width + right_gap;
    const double width = static_cast<double>(panels.size()) * panel_width + bar_space;
    // Each note begins with a blank as a separator, and substr(1) drops the first. The wrapping
    // width leaves a left margin's worth of room on both sides: one panel is 448 + 120 = 568 units
    // wide, which leaves 440.
    const std::vector<std::string> note_lines = wrapped(open_cells.substr(1), width - 2 * left_margin);
    const double note_top = title_height + panel_title_height + plot_height + bottom_margin - 6;
    // The first line sits at note_top, which already has room in the bottom margin; each further
    // line adds 13 units. Note_top is 430, so two lines make a picture 449 high.
    const double height = note_top + static_cast<double>(note_lines.size() - 1) * note_line_height + 6;
    std::string svg;
    // Only a size estimate to spare repeated reallocation; the string still grows if the text is
    // longer.
    svg.reserve(table.counts.size() * 220 + 16384);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(height) +
           "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
           "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"11\" fill=\"#222\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    std::string axis_names;
    for (std::size_t k = 0; k < axes.size(); ++k)
        axis_names += (k == 0 ? "" : k + 1 == axes.size() ? " and " : ", ") + std::string(axes[k].name);
    svg += "<text x=\"" + number(left_margin) + "\" y=\"28\" font-size=\"16\">" + escaped(name) +
           ": residence counts over " + escaped(axis_names) + ", total " + (total_beyond ? "more than " : "") +
           grouped(total) + "</text>\n";
    svg += "<text class=\"note\" x=\"" + number(left_margin) + "\" y=\"" + number(note_top) + "\" font-size=\"" +
           number(note_font_size) + "\" fill=\"#555\">";
    // Each line returns to the left margin through x, while dy is relative to the line before, so
    // the first gets 0 and the others one line height.
    for (std::size_t k = 0; k < note_lines.size(); ++k)
        svg += "<tspan x=\"" + number(left_margin) + "\" dy=\"" + number(k == 0 ? 0 : note_line_height) + "\">" +
               escaped(note_lines[k]) + "</tspan>";
    svg += "</text>\n";
    for (std::size_t k = 0; k < panels.size(); ++k)
        draw_panel(svg, panels[k], static_cast<double>(k) * panel_width + left_margin,
                   title_height + panel_title_height, least, most);
    // The bar starts 8 units into the space kept to the right of the last panel and shares the
    // panels' top, so it lines up with the plots.
    draw_colour_bar(svg, static_cast<double>(panels.size()) * panel_width + 8, title_height + panel_title_height, least,
                    most);
    svg += "</svg>\n";
    return svg;
}

}  // namespace estados::mapa
