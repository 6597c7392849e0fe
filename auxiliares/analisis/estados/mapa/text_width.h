#pragma once

// How wide the map's texts come out, worked out before any browser or
// renderer lays them out, so that titles and notes can be broken into lines
// that stay within the picture.

#include <string>
#include <string_view>
#include <vector>

namespace estados::mapa {

/// The width, in SVG units, of `text` at `font_size` in DejaVu Sans, the
/// widest of the fonts the map names: each character's advance rounded up,
/// so that the width is never less than the rendered one in any of them.
double text_width(std::string_view text, double font_size);

/// `text` broken at blanks into lines no wider than `width` at `font_size`;
/// a word wider than a line on its own (a long file name) is cut where it
/// reaches the edge.
std::vector<std::string> wrapped(std::string_view text, double width, double font_size);

}  // namespace estados::mapa
