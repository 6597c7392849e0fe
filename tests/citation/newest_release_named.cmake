# Every place that names a release by hand names the newest in CHANGELOG.md:
# CITATION.cff (with that release's date), the README's words and commands,
# the manual pages' title lines. So a release that forgets one fails here
# rather than in a paper or an install command.
#
# usage: cmake -DSOURCE_DIR=<repository root> -DRELEASE_VERSION=<x.y.z> -P newest_release_named.cmake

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

# The README's "Version X is the latest release", its package names and its
# Citing section; the manual pages' "estados X" titles.
set(named 0)
foreach(file README.md docs/man/estados-mapa.1 docs/man/perinc.1 docs/man/recinc.1 docs/man/recper.1
             docs/man/recperinc.1)
  file(STRINGS ${SOURCE_DIR}/${file} lines
       REGEX "(Version [0-9]+\\.[0-9]+\\.[0-9]+ is|estados[_ -][0-9]+\\.[0-9]+\\.[0-9]+|release \\([0-9]+\\.[0-9]+\\.[0-9]+)")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "(Version |estados[_ -]|release \\()[0-9]+\\.[0-9]+\\.[0-9]+" mentions "${line}")
    foreach(mention IN LISTS mentions)
      string(REGEX REPLACE "^.*[^0-9.]([0-9]+\\.[0-9]+\\.[0-9]+)$" "\\1" version "${mention}")
      math(EXPR named "${named} + 1")
      if(NOT version STREQUAL RELEASE_VERSION)
        message(SEND_ERROR "${file} names release ${version} (\"${mention}\"), the newest is ${RELEASE_VERSION}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(named LESS 6)
  message(FATAL_ERROR "only ${named} mentions of a release found in the README and the manual pages: the pattern is stale")
endif()
message(STATUS "${named} mentions of a release in the README and the manual pages, each ${RELEASE_VERSION}")
