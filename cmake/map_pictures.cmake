# Whether estados-mapa renders its maps as PNG and PDF, with Debian's librsvg
# and cairo found by pkg-config. AUTO takes them where found, never in a
# cross build (whose pkg-config would find the build machine's) and never in
# a static one (librsvg and its libraries are not made to link statically);
# ON insists; OFF leaves maps as SVG only. Only
# estados-mapa links them: the four counting tools never do.
set(ESTADOS_WITH_LIBRSVG AUTO CACHE STRING "PNG and PDF maps with librsvg and cairo: AUTO, ON or OFF")
set_property(CACHE ESTADOS_WITH_LIBRSVG PROPERTY STRINGS AUTO ON OFF)
if(NOT ESTADOS_WITH_LIBRSVG MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "ESTADOS_WITH_LIBRSVG is AUTO, ON or OFF, not ${ESTADOS_WITH_LIBRSVG}")
endif()

if(ESTADOS_WITH_LIBRSVG STREQUAL "ON" AND ESTADOS_STATIC)
  message(FATAL_ERROR "ESTADOS_WITH_LIBRSVG=ON and ESTADOS_STATIC=ON: librsvg does not link statically")
endif()
set(ESTADOS_MAP_PICTURES OFF)
if(ESTADOS_WITH_LIBRSVG STREQUAL "ON"
   OR (ESTADOS_WITH_LIBRSVG STREQUAL "AUTO" AND NOT CMAKE_CROSSCOMPILING AND NOT ESTADOS_STATIC))
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(estados_librsvg QUIET IMPORTED_TARGET GLOBAL librsvg-2.0 cairo cairo-png cairo-pdf)
  endif()
  if(estados_librsvg_FOUND)
    set(ESTADOS_MAP_PICTURES ON)
  elseif(ESTADOS_WITH_LIBRSVG STREQUAL "ON")
    message(FATAL_ERROR "ESTADOS_WITH_LIBRSVG is ON, but pkg-config finds no librsvg-2.0 and cairo "
                        "(Debian packages librsvg2-dev, libcairo2-dev and pkg-config)")
  endif()
endif()
message(STATUS "estados-mapa PNG and PDF maps (librsvg, cairo): ${ESTADOS_MAP_PICTURES}")
