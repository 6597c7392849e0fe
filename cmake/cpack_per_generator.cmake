# Read by CPack once for each generator: the .deb installs under /usr, as
# Debian packages do; an archive holds the tree under a folder of its own.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Without dpkg-shlibdeps CPack would make a package that depends on nothing.
  if(CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    find_program(ESTADOS_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(NOT ESTADOS_DPKG_SHLIBDEPS)
      message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): the .deb's dependencies cannot be found")
    endif()
  endif()
endif()
