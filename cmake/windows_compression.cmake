# The compressed snapshots' libraries of the Windows build made with Debian's
# MinGW-w64 cross compiler, all linked statically into estados.exe:
# - gzip: zlib as Debian builds it for MinGW-w64 (libz-mingw-w64-dev), its
#   static library;
# - zstd and xz: libzstd and liblzma built here, by their own CMake builds
#   and the same toolchain file, from Debian's sources of the packages
#   libzstd and xz-utils, fetched with `apt-get source` (Debian's patches
#   applied) through an apt state of this build folder's own, which names
#   the Debian archives this machine's apt is set up with as sources.
# Sources, builds and installed libraries are kept in windows-libraries/ of
# the build folder: the first configure makes them (about 15 s, and Debian's
# archive must be reachable then), every later one reuses them.
#
# ESTADOS_WINDOWS_COMPRESSED_FORMS lists the forms the build reads; each
# listed form's library must be had, or the configure fails saying what is
# missing. `-DESTADOS_WINDOWS_COMPRESSED_FORMS=gzip` builds without reaching
# the archive; an empty list reads plain snapshots only.
#
# Adds the libraries and their ESTADOS_WITH_* switches to the interface
# library estados_compression, and installs their licenses into licenses/.

set(ESTADOS_WINDOWS_COMPRESSED_FORMS "gzip;zstd;xz" CACHE STRING
    "The compressed snapshots the Windows build of estados reads (a list of gzip, zstd, xz)")
foreach(form IN LISTS ESTADOS_WINDOWS_COMPRESSED_FORMS)
  if(NOT form MATCHES "^(gzip|zstd|xz)$")
    message(FATAL_ERROR "ESTADOS_WINDOWS_COMPRESSED_FORMS: no compressed form '${form}' (gzip, zstd, xz)")
  endif()
endforeach()

set(estados_windows_libraries ${CMAKE_BINARY_DIR}/windows-libraries)
set(estados_windows_prefix ${estados_windows_libraries}/prefix)
set(estados_windows_licenses)

# gzip: Debian's zlib for MinGW-w64, whose static library is taken over its
# import library for zlib1.dll.
if("gzip" IN_LIST ESTADOS_WINDOWS_COMPRESSED_FORMS)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB)
  if(NOT ZLIB_FOUND OR NOT ZLIB_LIBRARY MATCHES "[.]a$" OR ZLIB_LIBRARY MATCHES "[.]dll[.]a$")
    message(FATAL_ERROR "gzip in the Windows build needs the static zlib for MinGW-w64, Debian's "
                        "libz-mingw-w64-dev (found: '${ZLIB_LIBRARY}'); or leave gzip out of "
                        "ESTADOS_WINDOWS_COMPRESSED_FORMS")
  endif()
  target_link_libraries(estados_compression INTERFACE ZLIB::ZLIB)
  target_compile_definitions(estados_compression INTERFACE ESTADOS_WITH_ZLIB=1)
  # zlib's license is the opening comment of its header.
  file(READ ${ZLIB_INCLUDE_DIR}/zlib.h zlib_header)
  string(FIND "${zlib_header}" "*/" comment_end)
  string(SUBSTRING "${zlib_header}" 0 ${comment_end} zlib_license)
  string(REGEX REPLACE "^/[*] *" "" zlib_license "${zlib_license}")
  file(WRITE ${estados_windows_libraries}/licenses/zlib.txt "${zlib_license}\n")
  list(APPEND estados_windows_licenses ${estados_windows_libraries}/licenses/zlib.txt)
endif()

# Runs a step of the libraries' making; a failure ends the configure with the
# end of its log and what to do.
function(estados_windows_step what log)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log} ERROR_FILE ${log}.errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(READ ${log}.errors errors)
    message(FATAL_ERROR "${what} failed (${status}); its log: ${log}\n${errors}\n"
                        "zstd and xz in the Windows build need Debian's archive of this machine's apt and "
                        "dpkg-dev; configure with -DESTADOS_WINDOWS_COMPRESSED_FORMS=gzip to build without them.")
  endif()
endfunction()

# The apt state of this build folder: the Debian archives this machine's apt
# fetches its packages from, named as sources, and their source lists.
function(estados_windows_apt_state result)
  set(apt ${estados_windows_libraries}/apt)
  set(options -o Dir::Etc::SourceList=${apt}/sources.list -o Dir::Etc::SourceParts=${apt}/sources.list.d
              -o Dir::State::Lists=${apt}/lists -o Dir::Cache=${apt}/cache)
  set(${result} ${options} PARENT_SCOPE)
  if(EXISTS ${apt}/updated)
    return()
  endif()
  find_program(ESTADOS_APT_GET apt-get)
  find_program(ESTADOS_DPKG_SOURCE dpkg-source)
  if(NOT ESTADOS_APT_GET OR NOT ESTADOS_DPKG_SOURCE)
    message(FATAL_ERROR "zstd and xz in the Windows build are built from Debian's sources: they need apt-get "
                        "and dpkg-source (Debian's dpkg-dev); or leave them out of ESTADOS_WINDOWS_COMPRESSED_FORMS")
  endif()
  execute_process(COMMAND ${ESTADOS_APT_GET} indextargets --format "$(REPO_URI) $(RELEASE) $(COMPONENT)"
                          "Created-By: Packages" "Origin: Debian"
                  OUTPUT_VARIABLE targets RESULT_VARIABLE status)
  string(REGEX MATCHALL "[^\n]+" targets "${targets}")
  list(REMOVE_DUPLICATES targets)
  if(NOT status EQUAL 0 OR NOT targets)
    message(FATAL_ERROR "zstd and xz in the Windows build are built from Debian's sources, but this machine's "
                        "apt names no Debian archive whose lists it has (run apt-get update first); or leave "
                        "them out of ESTADOS_WINDOWS_COMPRESSED_FORMS")
  endif()
  list(TRANSFORM targets PREPEND "deb-src ")
  list(JOIN targets "\n" sources)
  file(REMOVE_RECURSE ${apt})
  file(MAKE_DIRECTORY ${apt}/sources.list.d ${apt}/lists/partial ${apt}/cache/archives/partial)
  file(WRITE ${apt}/sources.list "${sources}\n")
  message(STATUS "Debian's source lists, for zstd and xz in the Windows build")
  estados_windows_step("apt-get update (Debian's source lists)" ${apt}/update.log ${ESTADOS_APT_GET} ${options} update)
  file(WRITE ${apt}/updated "")
endfunction()

# The unpacked Debian sources of `package`, fetched once for the build folder.
function(estados_debian_source package result)
  set(sources ${estados_windows_libraries}/sources)
  set(tree_file ${sources}/${package}.tree)
  if(EXISTS ${tree_file})
    file(READ ${tree_file} tree)
    if(IS_DIRECTORY "${tree}")
      set(${result} ${tree} PARENT_SCOPE)
      return()
    endif()
  endif()
  estados_windows_apt_state(apt_options)
  # Fetched and unpacked in a fresh folder, named only when whole.
  set(fetching ${sources}/${package}.fetching)
  file(REMOVE_RECURSE ${fetching} ${sources}/${package})
  file(MAKE_DIRECTORY ${fetching})
  message(STATUS "Debian's sources of ${package}, for the Windows build")
  execute_process(COMMAND ${ESTADOS_APT_GET} ${apt_options} source ${package}
                  WORKING_DIRECTORY ${fetching} OUTPUT_FILE ${sources}/${package}.log
                  ERROR_FILE ${sources}/${package}.log.errors RESULT_VARIABLE status)
  file(GLOB trees LIST_DIRECTORIES true ${fetching}/*)
  list(FILTER trees EXCLUDE REGEX "[.](dsc|tar[.][a-z0-9]+|asc)$")
  list(LENGTH trees count)
  if(NOT status EQUAL 0 OR NOT count EQUAL 1 OR NOT IS_DIRECTORY "${trees}")
    # Once more from fresh source lists: an archive moves on, and an old list names files it no longer has.
    file(REMOVE ${estados_windows_libraries}/apt/updated)
    file(READ ${sources}/${package}.log.errors errors)
    message(FATAL_ERROR "apt-get source ${package} failed (${status}); its log: ${sources}/${package}.log\n"
                        "${errors}\nzstd and xz in the Windows build need Debian's archive of this machine's apt "
                        "and dpkg-dev; configure with -DESTADOS_WINDOWS_COMPRESSED_FORMS=gzip to build without them.")
  endif()
  file(RENAME ${fetching} ${sources}/${package})
  string(REPLACE "${fetching}" "${sources}/${package}" tree "${trees}")
  file(WRITE ${tree_file} "${tree}")
  set(${result} ${tree} PARENT_SCOPE)
endfunction()

# Builds and installs into the prefix one library of `source_dir` (its CMake
# project in `cmake_dir` under it) with this build's toolchain, once for the
# build folder: TARGET is built and COMPONENT, if given, installed.
function(estados_windows_library name source_dir)
  cmake_parse_arguments(PARSE_ARGV 2 library "" "CMAKE_DIR;TARGET;COMPONENT" "OPTIONS")
  set(installed ${estados_windows_prefix}/${name}.installed)
  if(EXISTS ${installed})
    file(READ ${installed} from)
    if(from STREQUAL source_dir)
      return()
    endif()
  endif()
  set(build ${estados_windows_libraries}/build-${name})
  cmake_path(ABSOLUTE_PATH CMAKE_TOOLCHAIN_FILE BASE_DIRECTORY ${CMAKE_BINARY_DIR} OUTPUT_VARIABLE toolchain)
  file(REMOVE_RECURSE ${build})
  message(STATUS "Building ${name} for Windows from ${source_dir}")
  estados_windows_step("Configuring ${name} for Windows" ${build}.configure.log
                       ${CMAKE_COMMAND} -S ${source_dir}/${library_CMAKE_DIR} -B ${build} -G ${CMAKE_GENERATOR}
                       -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -DCMAKE_TOOLCHAIN_FILE=${toolchain}
                       -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${estados_windows_prefix}
                       -DBUILD_SHARED_LIBS=OFF ${library_OPTIONS})
  estados_windows_step("Building ${name} for Windows" ${build}.build.log
                       ${CMAKE_COMMAND} --build ${build} --target ${library_TARGET})
  set(component)
  if(library_COMPONENT)
    set(component --component ${library_COMPONENT})
  endif()
  estados_windows_step("Installing ${name} for Windows" ${build}.install.log
                       ${CMAKE_COMMAND} --install ${build} ${component})
  file(WRITE ${installed} "${source_dir}")
endfunction()

if("zstd" IN_LIST ESTADOS_WINDOWS_COMPRESSED_FORMS)
  estados_debian_source(libzstd zstd_source)
  estados_windows_library(zstd ${zstd_source} CMAKE_DIR build/cmake TARGET libzstd_static
                          OPTIONS -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF
                                  -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF)
  set(zstd_DIR ${estados_windows_prefix}/lib/cmake/zstd CACHE PATH "libzstd built for the Windows build" FORCE)
  find_package(zstd CONFIG REQUIRED)
  target_link_libraries(estados_compression INTERFACE zstd::libzstd_static)
  target_compile_definitions(estados_compression INTERFACE ESTADOS_WITH_ZSTD=1)
  configure_file(${zstd_source}/LICENSE ${estados_windows_libraries}/licenses/zstd.txt COPYONLY)
  list(APPEND estados_windows_licenses ${estados_windows_libraries}/licenses/zstd.txt)
endif()

if("xz" IN_LIST ESTADOS_WINDOWS_COMPRESSED_FORMS)
  estados_debian_source(xz-utils xz_source)
  estados_windows_library(xz ${xz_source} TARGET liblzma COMPONENT liblzma_Development OPTIONS -DBUILD_TESTING=OFF)
  set(liblzma_DIR ${estados_windows_prefix}/lib/cmake/liblzma CACHE PATH "liblzma built for the Windows build" FORCE)
  find_package(liblzma CONFIG REQUIRED)
  target_link_libraries(estados_compression INTERFACE liblzma::liblzma)
  target_compile_definitions(estados_compression INTERFACE ESTADOS_WITH_LZMA=1)
  configure_file(${xz_source}/COPYING ${estados_windows_libraries}/licenses/liblzma.txt COPYONLY)
  list(APPEND estados_windows_licenses ${estados_windows_libraries}/licenses/liblzma.txt)
endif()

if(estados_windows_licenses)
  install(FILES ${estados_windows_licenses} DESTINATION licenses)
endif()
