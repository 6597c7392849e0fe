# What is installed, and the packages CPack makes of it:
# - Linux: the programs in bin, their manual pages (compressed, as Debian
#   ships them) in share/man/man1, and in share/doc/estados the README, its
#   pictures in docs/, LICENSE, CHANGELOG, and in examples/ the example
#   snapshot and the cluster recipe; a .deb of that tree (for amd64, or
#   arm64 from the aarch64 cross build), and from a build with
#   ESTADOS_STATIC a .tar.gz whose programs need no library at all.
# - Windows: the six statically linked .exe files, the README with its
#   pictures, LICENSE, CHANGELOG, a README.txt for the console, the example
#   snapshot with its maps (examples/, examples/maps/), the cluster recipe
#   and the licenses of the compression libraries linked into estados.exe
#   (licenses/, installed by cmake/windows_compression.cmake), in a .zip
#   that runs from any folder.

set(estados_programs perinc recinc recper recperinc estados-mapa estados)
# The pages of estados' commands, beside the programs' own.
set(estados_command_pages estados-count estados-check)

if(WIN32)
  install(TARGETS ${estados_programs} RUNTIME DESTINATION .)
  install(FILES README.md LICENSE CHANGELOG.md CITATION.cff DESTINATION .)
  # Windows' own editors and consoles want CR LF line ends.
  configure_file(packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  set(estados_doc_dir .)
else()
  install(TARGETS ${estados_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  find_program(ESTADOS_GZIP gzip REQUIRED)
  set(compressed_pages)
  foreach(program ${estados_programs} ${estados_command_pages})
    set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
    set(built ${PROJECT_BINARY_DIR}/man/${program}.1)
    set(compressed ${built}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DOUTPUT=${built} -DVERSION=${ESTADOS_VERSION}
                               -P ${PROJECT_SOURCE_DIR}/cmake/man_page_for_build.cmake
                       COMMAND ${ESTADOS_GZIP} -9nf ${built}
                       DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/man_page_for_build.cmake
                       VERBATIM)
    list(APPEND compressed_pages ${compressed})
  endforeach()

  # Debian's own records of a native package: its changelog and copyright.
  if(ESTADOS_VERSION STREQUAL ESTADOS_RELEASE_VERSION)
    set(ESTADOS_DEBIAN_CHANGE "Release ${ESTADOS_VERSION}. See CHANGELOG.md.")
  else()
    set(ESTADOS_DEBIAN_CHANGE "Development build after release ${ESTADOS_RELEASE_VERSION}. See CHANGELOG.md, Unreleased.")
  endif()
  configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
                     COMMAND ${ESTADOS_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog >
                             ${PROJECT_BINARY_DIR}/debian/changelog.gz
                     DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
                     VERBATIM)
  add_custom_target(installed_documents ALL DEPENDS ${compressed_pages} ${PROJECT_BINARY_DIR}/debian/changelog.gz)

  install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE CHANGELOG.md CITATION.cff ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  set(estados_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

# Beside the README as in the repository, so that its links resolve: its
# pictures in docs/, the example snapshot and the cluster recipe in
# examples/. The recipe's modes are set here, not taken from the checkout,
# whose umask may have made them group-writable.
install(FILES docs/perinc.svg docs/recperinc.svg DESTINATION ${estados_doc_dir}/docs)
install(FILES examples/orbitas.sal DESTINATION ${estados_doc_dir}/examples)
install(PROGRAMS examples/cluster/failed.sh examples/cluster/local.sh examples/cluster/submit.sh
                 examples/cluster/sum.sh examples/cluster/task.sh
        DESTINATION ${estados_doc_dir}/examples/cluster)
install(FILES examples/cluster/README.md examples/cluster/common.sh examples/cluster/runs.txt
              examples/cluster/settings.sh
        DESTINATION ${estados_doc_dir}/examples/cluster)
if(WIN32)
  # The example's maps apart from its snapshot, so that a map drawn there
  # anew does not meet one of the same name.
  install(FILES docs/perinc.svg docs/recperinc.svg DESTINATION examples/maps)
endif()

set(CPACK_PACKAGE_NAME estados)
set(CPACK_PACKAGE_VERSION ${ESTADOS_VERSION})
set(CPACK_PACKAGE_VENDOR "The estados developers")
set(CPACK_PACKAGE_CONTACT "The estados developers <estados@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "state counts of orbit integrations over q, 1/a and i")
# Lines of at most 80 characters, as Debian's package descriptions want them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Four console tools for astronomers who run long orbit integrations of many"
       "small bodies. perinc, recinc, recper and recperinc read the integration's"
       "snapshot file orbitas.sal once and count every body state into a fixed grid"
       "over perihelion distance q, reciprocal semi-major axis 1/a and inclination i,"
       "writing the counts as a fixed-column table. estados-mapa draws the tables as"
       "heat maps, adds up the tables of many runs and exports them as NumPy arrays"
       "or CSV.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # The .deb from a build that links the system's libraries as Debian's own
  # packages do; the archive from a static build, which runs on any Linux
  # of its processor, whatever its C library.
  if(ESTADOS_STATIC)
    set(CPACK_GENERATOR TGZ)
  else()
    set(CPACK_GENERATOR DEB)
  endif()
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_per_generator.cmake)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  if(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps knows only this machine's own libraries: a cross build
    # names what its programs need, the same as the native build's (symbols
    # of glibc 2.34 and of the C++ library of GCC 11 at the newest).
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()

include(CPack)
