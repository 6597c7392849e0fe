/*
 * Draws a count table as one SVG document with a title, a panel for each pair of axes, a note and
 * a colour bar. heat_map_svg first sums the table into panels and derives one scale for all of
 * them, then measures the title, the note and the bar's labels to size the page, and only then
 * appends markup. draw_panel and draw_colour_bar add to the same string and both reach their
 * colours through colour_at, so equal positions on the scale look equal in cells and bar.
 */
#include "heat_map.h"

#include "text_width.h"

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
// Has to hold the y axis's tick labels, which end 8 units left of the plot, and its rotated label
// 46 units left of it.
constexpr double left_margin = 64;
constexpr double plot_width = 360;
constexpr double plot_height = 300;
constexpr double right_gap = 24;
// Room for the x axis's tick labels (18 below the plot), its label (40 below) and the swatches
// under the bar (down to 46), before the note starts at 60.
constexpr double bottom_margin = 66;
constexpr double bar_width = 22;
constexpr int bar_steps = 64;

/// A polynomial fit of a perceptually uniform palette (dark blue-violet to
/// yellow, lightness rising evenly), t from 0 to 1.
void palette(double t, double rgb[3])
{
    // Row k holds the factors of t to the power k, for red, green and blue.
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
        // Horner's scheme, from the sixth power down to the constant. The clamp catches a fit that
        // strays slightly outside the range of a colour channel.
        double value = c[6][k];
        for (int power = 5; power >= 0; --power)
            value = value * t + c[power][k];
        rgb[k] = std::clamp(value, 0.0, 1.0);
    }
}

colour_text colour_at(double t)
{
    double rgb[3];
    palette(std::clamp(t, 0.0, 1.0), rgb);
    char text[8];
    // The clamped channels round to 0 to 255, two digits each, so seven characters and the closing
    // zero fill the array exactly. At t = 0 the constants 0.2777, 0.0054 and 0.3341 give
    // "#470155".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(std::lround(rgb[0] * 255)),
                  static_cast<unsigned>(std::lround(rgb[1] * 255)), static_cast<unsigned>(std::lround(rgb[2] * 255)));
    return text;
}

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
        // A comma goes where the digits left are a multiple of three: in 1234567 before the 2 (six
        // left) and before the 5 (three left). The test for '-' prevents a comma straight after a
        // sign.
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
        // Works byte by byte, so a letter of two UTF-8 bytes becomes two question marks.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            out += '?';
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

/// The footnote's type and the distance between its lines.
constexpr double note_font_size = 10;
constexpr double note_line_height = 13;

/// The title's type and the distance between its lines.
constexpr double title_font_size = 16;
constexpr double title_line_height = 20;

/// The colour bar's labels: their type, and the least distance between two
/// of them that keeps their boxes (1.16 em high in DejaVu Sans) apart.
constexpr double bar_font_size = 11;
constexpr double bar_label_gap = 14;
/// From the bar's left edge to where its labels start.
constexpr double bar_label_offset = bar_width + 7;

/// One two-axis map: counts over `x` (horizontal) and `y` (vertical).
struct panel {
    // Both point into the layout's vector of axes, so the layout must outlive the panel.
    const table_axis* x;
    const table_axis* y;
    bool x_open;  // the last cell on x is a catch-all
    bool y_open;
    std::string heading;
    std::vector<std::int64_t> counts;  // x index * y cells + y index; a lower bound where `beyond`
    std::vector<bool> beyond;  // a count of the table was asterisks
};

/// What a count written as asterisks is taken as: the least it can be.
constexpr std::int64_t least_beyond_field = 10'000'000'000;

/// Whether the last cell of `axis` holds everything beyond it: q and 1/a
/// have no upper bound, while i ends at 180 degrees.
bool has_catch_all(const table_axis& axis) { return axis.name == "q" || axis.name == "1/a"; }

bool is_catch_all(const panel& p, int ix, int iy)
{
    // One open axis makes its whole last column or row a catch-all, not just the corner cell.
    return (p.x_open && ix == p.x->axis.cell_count - 1) || (p.y_open && iy == p.y->axis.cell_count - 1);
}

// The axis gives centres, so the outer edges lie half a cell beyond the first and last of them.
double lower_edge(const table_axis& axis) { return axis.axis.centre_of(0) - axis.width / 2; }
double upper_edge(const table_axis& axis) { return axis.axis.centre_of(axis.axis.cell_count - 1) + axis.width / 2; }

/// Ticks at round values: 30 degrees for angles, else 1, 2 or 5 times a power of ten.
double tick_step(const table_axis& axis)
{
    if (axis.name == "i")
        return 30;
    // Aims at about five ticks: a span of 7 gives a rough step of 1.4 and a power of 1, so the
    // step is 2.
    const double rough = (upper_edge(axis) - lower_edge(axis)) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= rough)
            return step * power;
    // Reached only if rounding leaves ten times the power just short of the rough step.
    return 10 * power;
}

std::string tick_label(double value, double step)
{
    // As many decimals as the step's leading digit needs: 0.05 gives 2 and 30 gives 0. The small
    // addition keeps a step such as 0.001 at 3 decimals should its logarithm come out a hair below
    // -3.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    if (std::fabs(value) < step / 2)
        value = 0.0;  // never "-0"
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Appends one panel whose plot has its upper left corner at (`left`, `top`). SVG paints in
// document order, so the cells come first, then the hatching, then the frame and the ticks.
void draw_panel(std::string& svg, const panel& p, double left, double top, const colour_scale& scale)
{
    const double x0 = lower_edge(*p.x), x1 = upper_edge(*p.x);
    const double y0 = lower_edge(*p.y), y1 = upper_edge(*p.y);
    auto x_at = [&](double v) { return left + (v - x0) / (x1 - x0) * plot_width; };
    // SVG's y grows downwards, so values are measured up from the plot's bottom edge.
    auto y_at = [&](double v) { return top + plot_height - (v - y0) / (y1 - y0) * plot_height; };

    svg += "<text x=\"" + number(left + plot_width / 2) + "\" y=\"" + number(top - 9) +
           "\" text-anchor=\"middle\" font-size=\"13\">" + escaped(p.heading) + "</text>\n";
    // Without crisp edges, smoothing would let the background show as thin seams between
    // neighbouring cells.
    svg += "<g shape-rendering=\"crispEdges\">\n";
    const int x_cells = p.x->axis.cell_count;
    const int y_cells = p.y->axis.cell_count;
    for (int ix = 0; ix < x_cells; ++ix) {
        for (int iy = 0; iy < y_cells; ++iy) {
            // The index must match the order in which heat_map_svg fills the panel: x outside, y
            // inside.
            const std::int64_t count = p.counts[static_cast<std::size_t>(ix * y_cells + iy)];
            const bool beyond = p.beyond[static_cast<std::size_t>(ix * y_cells + iy)];
            const double cx = p.x->axis.centre_of(ix);
            const double cy = p.y->axis.centre_of(iy);
            const double left_edge = x_at(cx - p.x->width / 2), right_edge = x_at(cx + p.x->width / 2);
            const double top_edge = y_at(cy + p.y->width / 2), bottom_edge = y_at(cy - p.y->width / 2);
            // Zero is taken out before the scale, which would hold it at the dark end and make an
            // empty cell look like one with the least count.
            const std::string fill = count == 0 ? std::string(empty_colour) : colour_of_count(count, scale);
            // The attributes carry the cell's centre to three decimals and its plain count for
            // scripts. For a cell with asterisks `data-count` is the lower bound, and the tooltip
            // says "more than" instead.
            svg += "<rect class=\"cell\" x=\"" + number(left_edge) + "\" y=\"" + number(top_edge) + "\" width=\"" +
                   number(right_edge - left_edge) + "\" height=\"" + number(bottom_edge - top_edge) + "\" fill=\"" +
                   fill + "\" data-x=\"" + tick_label(cx, 0.001) + "\" data-y=\"" + tick_label(cy, 0.001) +
                   "\" data-count=\"" + std::to_string(count) + "\"><title>" + escaped(p.x->name) + " " +
                   tick_label(cx, 0.001) + ", " + escaped(p.y->name) + " " + tick_label(cy, 0.001) + ": " +
                   (beyond ? "more than 9,999,999,999" : grouped(count)) + "</title></rect>\n";
        }
    }
    svg += "</g>\n";
    // The catch-all cells hatched over their colour; the pointer passes
    // through to the cell's tooltip.
    for (int ix = 0; ix < x_cells; ++ix) {
        for (int iy = 0; iy < y_cells; ++iy) {
            // A pass of its own, after all the cells, so that no neighbouring cell is painted over
            // the hatching.
            if (!is_catch_all(p, ix, iy))
                continue;
            const double cx = p.x->axis.centre_of(ix);
            const double cy = p.y->axis.centre_of(iy);
            const double left_edge = x_at(cx - p.x->width / 2), right_edge = x_at(cx + p.x->width / 2);
            const double top_edge = y_at(cy + p.y->width / 2), bottom_edge = y_at(cy - p.y->width / 2);
            svg += "<rect class=\"catch-all\" x=\"" + number(left_edge) + "\" y=\"" + number(top_edge) +
                   "\" width=\"" + number(right_edge - left_edge) + "\" height=\"" + number(bottom_edge - top_edge) +
                   "\" fill=\"url(#catch-all)\" pointer-events=\"none\"/>\n";
        }
    }
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(plot_width) + "\" height=\"" +
           number(plot_height) + "\" fill=\"none\" stroke=\"#444\" stroke-width=\"1\"/>\n";

    // Ticks and their labels, then the axis labels.
    const double x_step = tick_step(*p.x);
    // Starts at the first multiple of the step inside the plot: an edge at -0.1 with a step of 1
    // starts at 0. The 1e-9 at both ends saves a tick that lies on an edge but is off by rounding.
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
        // The 4 units lower the baseline so that the digits stand centred on their tick.
        svg += "<text x=\"" + number(left - 8) + "\" y=\"" + number(at + 4) + "\" text-anchor=\"end\">" +
               tick_label(v, y_step) + "</text>\n";
    }
    svg += "<text x=\"" + number(left + plot_width / 2) + "\" y=\"" + number(top + plot_height + 40) +
           "\" text-anchor=\"middle\" font-size=\"13\">" + escaped(p.x->label) + "</text>\n";
    // The translation moves the origin to the label's place first, so the rotation turns the text
    // about its own middle and it reads upwards.
    svg += "<text transform=\"translate(" + number(left - 46) + " " + number(top + plot_height / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">" + escaped(p.y->label) + "</text>\n";
}

/// The hatching of the catch-all cells: light and dark strokes, which show
/// on every colour of the palette and on the empty cells' grey.
constexpr std::string_view catch_all_pattern =
    "<defs><pattern id=\"catch-all\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><line x1=\"1\" y1=\"0\" x2=\"1\" y2=\"6\" stroke=\"#ffffff\" "
    "stroke-opacity=\"0.75\" stroke-width=\"1.5\"/><line x1=\"3\" y1=\"0\" x2=\"3\" y2=\"6\" stroke=\"#000000\" "
    "stroke-opacity=\"0.45\" stroke-width=\"1\"/></pattern></defs>\n";

/// The colour bar with its labels, or "no counts" where there is none to
/// show; under it the swatches of the empty and the catch-all cells.
void draw_colour_bar(std::string& svg, double left, double top, const colour_scale* scale)
{
    if (scale == nullptr) {
        svg += "<text x=\"" + number(left) + "\" y=\"" + number(top + plot_height / 2) +
               "\" font-size=\"13\">no counts</text>\n";
    } else {
        const double step_height = plot_height / bar_steps;
        svg += "<g shape-rendering=\"crispEdges\">\n";
        for (int k = 0; k < bar_steps; ++k) {
            // Each band takes the colour at its middle, so the lowest of the 64 stands at 0.5/64,
            // about 0.008, and not at 0.
            const double t = (k + 0.5) / bar_steps;
            // Bands are drawn from the bottom up, each reaching half a unit down over the one
            // before it, which hides gaps left by rounding the coordinates.
            svg += "<rect class=\"bar\" x=\"" + number(left) + "\" y=\"" +
                   number(top + plot_height - (k + 1) * step_height) + "\" width=\"" + number(bar_width) +
                   "\" height=\"" + number(step_height + 0.5) + "\" fill=\"" + colour_at(t) + "\"/>\n";
        }
        svg += "</g>\n";
        svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(bar_width) +
               "\" height=\"" + number(plot_height) + "\" fill=\"none\" stroke=\"#444\"/>\n";
        // heat_map_svg measures the column with the same height and gap; changing them in one
        // place alone could leave a label wider than the page allows.
        for (const std::int64_t label : bar_labels(*scale, plot_height, bar_label_gap)) {
            const double at = top + plot_height - scale->position_of(label) * plot_height;
            svg += "<line x1=\"" + number(left + bar_width) + "\" y1=\"" + number(at) + "\" x2=\"" +
                   number(left + bar_width + 4) + "\" y2=\"" + number(at) + "\" stroke=\"#444\"/>\n";
            svg += "<text class=\"bar-label\" x=\"" + number(left + bar_label_offset) + "\" y=\"" + number(at + 4) +
                   "\">" + grouped(label) + "</text>\n";
        }
    }
    // Higher than the panels' headings, clear of the top label's box.
    svg += "<text x=\"" + number(left) + "\" y=\"" + number(top - 14) + "\" font-size=\"13\">" +
           (scale != nullptr && scale->linear ? "count, linear" : "count") + "</text>\n";
    svg += "<rect class=\"empty\" x=\"" + number(left) + "\" y=\"" + number(top + plot_height + 14) + "\" width=\"" +
           number(bar_width) + "\" height=\"14\" fill=\"" + std::string(empty_colour) + "\" stroke=\"#444\"/>\n";
    svg += "<text x=\"" + number(left + bar_label_offset) + "\" y=\"" + number(top + plot_height + 25) +
           "\">0 (empty)</text>\n";
    // Two rectangles in one place: a mid-palette colour, then the hatching, as a catch-all cell
    // with counts looks.
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top + plot_height + 32) + "\" width=\"" +
           number(bar_width) + "\" height=\"14\" fill=\"" + colour_at(0.5) +
           "\" stroke=\"#444\"/>\n<rect x=\"" + number(left) + "\" y=\"" + number(top + plot_height + 32) +
           "\" width=\"" + number(bar_width) + "\" height=\"14\" fill=\"url(#catch-all)\"/>\n";
    svg += "<text x=\"" + number(left + bar_label_offset) + "\" y=\"" + number(top + plot_height + 43) +
           "\">catch-all</text>\n";
}

}  // namespace

colour_text colour_of_count(std::int64_t count, const colour_scale& scale)
{
    // Zero gets no special treatment here and takes the dark end's colour; a caller that wants the
    // empty grey has to test for it, as draw_panel does.
    return colour_at(scale.position_of(count));
}

namespace {

/// The scale that `style` asks for, or by default the least and greatest
/// non-zero counts of the cells that are not catch-alls (of all cells when
/// asked, or when only catch-alls hold counts); none when nothing is counted.
std::optional<colour_scale> scale_for(const std::vector<panel>& panels, const map_style& style)
{
    // A given range is used as it stands, whatever the panels hold and whether or not catch-alls
    // are included.
    if (style.range)
        return colour_scale{style.range->first, style.range->second, style.linear};
    // Zero also means "no count seen yet", which works because empty cells are skipped below.
    std::int64_t least[2] = {0, 0}, most[2] = {0, 0};  // [0] outside the catch-alls, [1] everywhere
    for (const panel& p : panels) {
        const int y_cells = p.y->axis.cell_count;
        for (std::size_t at = 0; at < p.counts.size(); ++at) {
            const std::int64_t count = p.counts[at];
            if (count == 0)
                continue;
            // Undoes the panel's index: with 10 y cells, position 37 is x 3, y 7.
            const bool catch_all =
                is_catch_all(p, static_cast<int>(at) / y_cells, static_cast<int>(at) % y_cells);
            // A catch-all enters the second pair only, other cells both. With ordinary counts 3
            // and 50 and a catch-all of 900, the pairs become 3 to 50 and 3 to 900.
            for (int k = catch_all ? 1 : 0; k < 2; ++k) {
                least[k] = least[k] == 0 ? count : std::min(least[k], count);
                most[k] = std::max(most[k], count);
            }
        }
    }
    // With nothing counted outside the catch-alls, the pair over all cells is the only one with a
    // range to offer.
    const int k = style.include_catch_all || most[0] == 0 ? 1 : 0;
    if (most[k] == 0)
        return std::nullopt;
    return colour_scale{least[k], most[k], style.linear};
}

/// The cells that hold more than their edges say, as sentences for the note.
std::string open_cells_note(const std::vector<table_axis>& axes, bool catch_all_in_range)
{
    // Each sentence brings its own leading space; heat_map_svg cuts off the first one.
    std::string note;
    bool open = false;
    for (const table_axis& axis : axes) {
        if (axis.name == "q")
            note += " The last q cell also holds every q of 6.1 AU or more, the first every q between -0.1 AU and 0.";
        if (axis.name == "1/a")
            note += " The last 1/a cell also holds every 1/a of 0.21 or more, the first every 1/a between -0.01 and 0.";
        if (axis.name == "i")
            note += " The first i cell also holds every i between -10 degrees and 0.";
        open = open || has_catch_all(axis);
    }
    if (open)
        note += catch_all_in_range ? " These catch-all last cells are hatched."
                                   : " These catch-all last cells are hatched, and their counts are left out of the "
                                     "colour range.";
    return note;
}

}  // namespace

std::string heat_map_svg(const count_table& table, const table_layout& layout, std::string_view name,
                         const map_style& style)
{
    const std::vector<table_axis>& axes = layout.axes();
    // The pairs of axes drawn, each summed over the others.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Two axes make a single panel with nothing summed away. The other branch uses indices up to
    // 2, so it needs a third axis.
    if (axes.size() == 2)
        pairs = {{0, 1}};
    else
        pairs = {{0, 1}, {0, 2}, {1, 2}};

    std::vector<panel> panels;
    std::int64_t total = 0;
    bool total_beyond = false;
    for (std::int64_t count : table.counts) {
        // Asterisks enter as 10,000,000,000, the least they can stand for. The sum is then a lower
        // bound, and the flag makes the title say "more than".
        total += count == count_beyond_field ? least_beyond_field : count;
        total_beyond = total_beyond || count == count_beyond_field;
    }
    for (auto [x, y] : pairs) {
        // The first axis of the pair runs horizontally, the second vertically.
        panel p{&axes[x], &axes[y], has_catch_all(axes[x]), has_catch_all(axes[y]), {}, {}, {}};
        if (axes.size() > 2) {
            for (std::size_t k = 0; k < axes.size(); ++k)
                if (k != x && k != y)
                    p.heading = "summed over " + std::string(axes[k].name);
        }
        const auto y_cells = static_cast<std::size_t>(axes[y].axis.cell_count);
        p.counts.assign(static_cast<std::size_t>(axes[x].axis.cell_count) * y_cells, 0);
        p.beyond.assign(p.counts.size(), false);
        // Every table cell lands in one cell of each panel, whose counts therefore add up to the
        // same total. A single count with asterisks marks the whole panel cell as a lower bound.
        for (std::size_t cell = 0; cell < table.counts.size(); ++cell) {
            const std::vector<int> indices = layout.indices_of(cell);
            const std::size_t at =
                static_cast<std::size_t>(indices[x]) * y_cells + static_cast<std::size_t>(indices[y]);
            const bool beyond = table.counts[cell] == count_beyond_field;
            p.counts[at] += beyond ? least_beyond_field : table.counts[cell];
            p.beyond[at] = p.beyond[at] || beyond;
        }
        panels.push_back(std::move(p));
    }

    // A table of zeros has no scale to show: its cells are all empty grey.
    const std::optional<colour_scale> scale =
        total == 0 ? std::nullopt : scale_for(panels, style);
    // A given range counts as including the catch-alls, since no count is then left out in
    // choosing the ends.
    std::string note = open_cells_note(axes, style.include_catch_all || style.range.has_value());
    if (scale) {
        bool beyond_ends = false;
        // Happens with a range narrower than the counts, and also by default when a catch-all
        // passes the ordinary cells' greatest count. Empty cells do not count, as they take no
        // colour from the scale.
        for (const panel& p : panels)
            for (const std::int64_t count : p.counts)
                beyond_ends = beyond_ends || (count != 0 && (count < scale->least || count > scale->most));
        if (beyond_ends)
            note += " Counts beyond the colour bar's ends take the colour of the end they pass.";
    }

    // The bar's column is as wide as its longest label.
    double bar_column = 120;
    // The 8 is the gap between the last panel and the bar, the same as in the call of
    // draw_colour_bar below, and the 10 is spare room at the page's edge.
    if (scale)
        for (const std::int64_t label : bar_labels(*scale, plot_height, bar_label_gap))
            bar_column = std::max(bar_column, 8 + bar_label_offset + text_width(grouped(label), bar_font_size) + 10);
    const double panel_width = left_margin + plot_width + right_gap;
    const double width = static_cast<double>(panels.size()) * panel_width + bar_column;

    std::string axis_names;
    // Three axes read as "q, 1/a and i", two as "q and i".
    for (std::size_t k = 0; k < axes.size(); ++k)
        axis_names += (k == 0 ? "" : k + 1 == axes.size() ? " and " : ", ") + std::string(axes[k].name);
    const std::string summed =
        style.tables_summed > 1 ? " (sum of " + grouped(static_cast<std::int64_t>(style.tables_summed)) + " tables)"
                                : "";
    // Wrapped before it is escaped, so that widths are measured on the characters shown and no
    // entity such as "&amp;" is cut in two.
    const std::vector<std::string> title_lines =
        wrapped(std::string(name) + summed + ": residence counts over " + axis_names + ", total " +
                    (total_beyond ? "more than " : "") + grouped(total),
                width - left_margin - 12, title_font_size);
    // Each line beyond the first pushes the panels down by 20: two lines take 44 + 20 = 64 units.
    // The subtraction is unsigned and needs at least one line.
    const double title_space = title_height + static_cast<double>(title_lines.size() - 1) * title_line_height;
    const double top = title_space + panel_title_height;

    // Drops the leading space. substr(1) throws on an empty string, so at least one axis must have
    // added a sentence to the note.
    const std::vector<std::string> note_lines = wrapped(note.substr(1), width - 2 * left_margin, note_font_size);
    // The note starts 60 units below the plots, under the axis labels and the swatches.
    const double note_top = top + plot_height + bottom_margin - 6;
    const double height = note_top + static_cast<double>(note_lines.size() - 1) * note_line_height + 6;
    std::string svg;
    // An estimate that spares repeated growth of the string; a longer document still fits.
    svg.reserve(table.counts.size() * 220 + 16384);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Its natural size where the window has room, and within the window where not.
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(height) +
           "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
           "\" style=\"max-width:100%;max-height:100vh\""
           " font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"11\" fill=\"#222\">\n";
    // Cells and swatch refer to this pattern by its id, so it must be in the document once and
    // under the same name.
    svg += catch_all_pattern;
    // SVG has no background of its own, so a white page is laid under everything that follows.
    svg += "<rect width=\"" + number(width) + "\" height=\"" + number(height) + "\" fill=\"#ffffff\"/>\n";
    svg += "<text class=\"title\" x=\"" + number(left_margin) + "\" y=\"28\" font-size=\"" + number(title_font_size) +
           "\">";
    // Every line sets x anew, to return to the margin, while `dy` counts from the line before; the
    // first stays on the baseline given by the text element.
    for (std::size_t k = 0; k < title_lines.size(); ++k)
        svg += "<tspan x=\"" + number(left_margin) + "\" dy=\"" + number(k == 0 ? 0 : title_line_height) + "\">" +
               escaped(title_lines[k]) + "</tspan>";
    svg += "</text>\n";
    svg += "<text class=\"note\" x=\"" + number(left_margin) + "\" y=\"" + number(note_top) + "\" font-size=\"" +
           number(note_font_size) + "\" fill=\"#555\">";
    for (std::size_t k = 0; k < note_lines.size(); ++k)
        svg += "<tspan x=\"" + number(left_margin) + "\" dy=\"" + number(k == 0 ? 0 : note_line_height) + "\">" +
               escaped(note_lines[k]) + "</tspan>";
    svg += "</text>\n";
    // Without a scale the stand-by of 1 to 1 is passed but not consulted, since all the counts are
    // then zero and the cells take the empty grey.
    for (std::size_t k = 0; k < panels.size(); ++k)
        draw_panel(svg, panels[k], static_cast<double>(k) * panel_width + left_margin, top,
                   scale ? *scale : colour_scale{1, 1});
    // The null pointer makes the bar say "no counts", while its swatches are drawn all the same.
    draw_colour_bar(svg, static_cast<double>(panels.size()) * panel_width + 8, top, scale ? &*scale : nullptr);
    svg += "</svg>\n";
    return svg;
}

}  // namespace estados::mapa
