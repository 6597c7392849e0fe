#pragma once

// What the name of an output asks for: the form its ending names, or
// standard output.

#include <string_view>

namespace estados::mapa {

enum class output_form {
    unnamed,  // no ending this program knows
    svg,
    png,
    pdf,
    table,  // .sal, as the tools name their tables
    npy,
    csv,
    other_picture,  // .jpg, .gif, .eps and the like, which nothing here writes
};

/// The form the ending of `path` names, whatever the case of its letters.
output_form form_named_by(std::string_view path);

/// "-" names standard output.
inline bool is_standard_output(std::string_view path) { return path == "-"; }

}  // namespace estados::mapa
