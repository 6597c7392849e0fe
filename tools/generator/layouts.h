// The table of layouts, for the option parser and --help.

#pragma once

#include "layout.h"

#include <array>

namespace generator {

extern const layout long_layout;
extern const layout short_layout;
extern const layout moving_layout;
extern const layout shortest_layout;
extern const layout shortest_comma_layout;
extern const layout shortest_semicolon_layout;
extern const layout column_layout;
extern const layout hostile_layout;
extern const layout fortran_e_layout;
extern const layout fortran_d_layout;
extern const layout fortran_f_layout;
extern const layout fortran_g_layout;
extern const layout numpy_layout;

// Every layout, in the order --help lists them.
inline constexpr std::array layouts{
    &long_layout,     &short_layout,          &moving_layout,
    &shortest_layout, &shortest_comma_layout, &shortest_semicolon_layout,
    &column_layout,   &fortran_e_layout,      &fortran_d_layout,
    &fortran_f_layout, &fortran_g_layout,     &numpy_layout,
    &hostile_layout,
};

}  // namespace generator
