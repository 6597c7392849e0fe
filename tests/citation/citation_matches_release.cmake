# CITATION.cff cites the newest release in CHANGELOG.md, with its date there,
# so a release that forgets the citation fails here rather than in a paper.
#
# usage: cmake -DSOURCE_DIR=<repository root> -DRELEASE_VERSION=<x.y.z> -P citation_matches_release.cmake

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
if(NOT cited_version STREQUAL RELEASE_VERSION)
  message(FATAL_ERROR "CITATION.cff cites version '${cited_version}', the newest release is ${RELEASE_VERSION}")
endif()

string(REPLACE "." "\\." version_pattern "${RELEASE_VERSION}")
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md release_lines REGEX "^## ${version_pattern} - ")
if(NOT release_lines)
  message(FATAL_ERROR "CHANGELOG.md has no heading '## ${RELEASE_VERSION} - <date>'")
endif()
string(REGEX REPLACE "^## ${version_pattern} - ([0-9-]+).*$" "\\1" release_date "${release_lines}")
if(NOT cited_date STREQUAL release_date)
  message(FATAL_ERROR "CITATION.cff gives ${RELEASE_VERSION} the date '${cited_date}', CHANGELOG.md ${release_date}")
endif()
message(STATUS "CITATION.cff cites ${cited_version} of ${cited_date}, as CHANGELOG.md")
