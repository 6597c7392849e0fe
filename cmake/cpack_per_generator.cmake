# Read by CPack once for each generator: the .deb installs under /usr, as
# Debian packages do; an archive holds the tree under a folder of its own.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
