#pragma once

// A map's SVG rendered as PNG or PDF by librsvg and cairo, so that every
// form is drawn from the one SVG. Built where the libraries are (the build
// option ESTADOS_WITH_LIBRSVG); elsewhere a map is SVG only.

#include <stdexcept>
#include <string>
#include <string_view>

#ifndef ESTADOS_RENDERS_PICTURES
#define ESTADOS_RENDERS_PICTURES 0
#endif

namespace estados::mapa {

inline constexpr bool renders_pictures = ESTADOS_RENDERS_PICTURES != 0;

#if ESTADOS_RENDERS_PICTURES

/// A picture that could not be rendered; the message says why.
class render_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class picture_kind { png, pdf };

/// The SVG document `svg` as the bytes of a PNG image, one pixel to an SVG
/// unit of its width and height (rounded up), or of a one-page PDF document
/// whose page is as large as the picture shows in a browser at 100% (96 SVG
/// units to the inch). Throws a `render_error`.
std::string rendered_picture(std::string_view svg, picture_kind kind);

#endif

}  // namespace estados::mapa
