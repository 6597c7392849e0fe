# CITATION.cff cites the release this tree builds: its version is the one in
# project(), and its date is that version's in CHANGELOG.md, so a release that
# bumps one and forgets the other fails here rather than in a citation.
#
# usage: cmake -DSOURCE_DIR=<repository root> -DPROJECT_VERSION=<x.y.z> -P citation_matches_release.cmake

file(STRINGS ${SOURCE_DIR}/CITATION.cff version_lines REGEX "^version:")
file(STRINGS ${SOURCE_DIR}/CITATION.cff date_lines REGEX "^date-released:")
list(LENGTH version_lines version_count)
list(LENGTH date_lines date_count)
if(NOT version_count EQUAL 1 OR NOT date_count EQUAL 1)
  message(FATAL_ERROR "CITATION.cff: ${version_count} version lines and ${date_count} date-released lines, not one each")
endif()

# Quotes are optional in YAML; a quoted and a bare 1.0.0 cite the same release.
string(REGEX REPLACE "^version:[ \t]*\"?([^\" \t]*)\"?[ \t]*$" "\\1" cited_version "${version_lines}")
string(REGEX REPLACE "^date-released:[ \t]*['\"]?([^'\" \t]*)['\"]?[ \t]*$" "\\1" cited_date "${date_lines}")
if(NOT cited_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CITATION.cff cites version '${cited_version}', the project is ${PROJECT_VERSION}")
endif()

string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md release_lines REGEX "^## ${version_pattern} - ")
if(NOT release_lines)
  message(FATAL_ERROR "CHANGELOG.md has no heading '## ${PROJECT_VERSION} - <date>'")
endif()
string(REGEX REPLACE "^## ${version_pattern} - ([0-9-]+).*$" "\\1" release_date "${release_lines}")
if(NOT cited_date STREQUAL release_date)
  message(FATAL_ERROR "CITATION.cff gives ${PROJECT_VERSION} the date '${cited_date}', CHANGELOG.md ${release_date}")
endif()
message(STATUS "CITATION.cff cites ${cited_version} of ${cited_date}, as CMakeLists.txt and CHANGELOG.md")
