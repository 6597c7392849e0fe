# The build's version as cmake/version.cmake makes it from a changelog: a
# release's own number, a development build's next minor version with
# "~dev" and, in a git checkout of its own, the commit's time and the
# commit; a changelog with no release, an unknown newest section or a date
# that does not exist is refused.
#
# usage: cmake -DSOURCE_DIR=<repository root> -DWORK_DIR=<scratch folder> -P version_from_changelog.cmake

find_package(Git QUIET)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs version.cmake over a changelog of `text` in folder `name` and sets
# `result` to its ESTADOS_VERSION and date, or to its error.
function(version_of name text result)
  file(MAKE_DIRECTORY ${WORK_DIR}/${name})
  file(WRITE ${WORK_DIR}/${name}/CHANGELOG.md "# Changelog\n\n${text}")
  file(WRITE ${WORK_DIR}/${name}/probe.cmake
       "set(ESTADOS_CHANGELOG \"${WORK_DIR}/${name}/CHANGELOG.md\")\n"
       "include(\"${SOURCE_DIR}/cmake/version.cmake\")\n"
       "message(\"\${ESTADOS_VERSION}|\${ESTADOS_RELEASE_VERSION}|\${ESTADOS_VERSION_DATE}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK_DIR}/${name}/probe.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE printed OUTPUT_QUIET)
  string(STRIP "${printed}" printed)
  if(NOT status EQUAL 0)
    set(printed "refused")
  endif()
  set(${result} "${printed}" PARENT_SCOPE)
endfunction()

function(expect name text expected)
  version_of(${name} "${text}" got)
  if(NOT got MATCHES "${expected}")
    message(SEND_ERROR "${name}: version '${got}', expected to match '${expected}'")
  else()
    message(STATUS "${name}: ${got}")
  endif()
endfunction()

set(releases "## 1.9.2 - 2026-02-28\n\n- text\n\n## 1.0.0 - 2025-12-16\n")
expect(released "${releases}" "^1\\.9\\.2\\|1\\.9\\.2\\|Sat, 28 Feb 2026 00:00:00 \\+0000$")
# The scratch folder lies in the repository's checkout, whose commit is not
# this changelog's.
expect(unreleased_in_no_checkout_of_its_own "## Unreleased\n\n- text\n\n${releases}"
       "^1\\.10\\.0~dev\\|1\\.9\\.2\\|Sat, 28 Feb 2026 00:00:00 \\+0000$")
expect(no_release "## Unreleased\n\n- text\n" "^refused$")
expect(unknown_section "## Next\n\n${releases}" "^refused$")
expect(no_such_date "## 1.9.2 - 2026-13-01\n" "^refused$")

if(NOT GIT_FOUND)
  message(STATUS "checkout: not tried, git is not installed")
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()

# In a git checkout of its own a development build names its commit's time
# and the commit, and its date is the commit's; the user's git settings
# (signing, hooks) stay out of the commit made here.
set(checkout ${WORK_DIR}/checkout)
file(MAKE_DIRECTORY ${checkout})
file(WRITE ${checkout}/CHANGELOG.md "# Changelog\n\n## Unreleased\n\n${releases}")
set(git_env ${CMAKE_COMMAND} -E env GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t
            GIT_COMMITTER_EMAIL=t@t GIT_AUTHOR_DATE=2026-03-04T05:06:07Z GIT_COMMITTER_DATE=2026-03-04T05:06:07Z)
execute_process(COMMAND ${GIT_EXECUTABLE} init -q WORKING_DIRECTORY ${checkout} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GIT_EXECUTABLE} add CHANGELOG.md WORKING_DIRECTORY ${checkout} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${git_env} ${GIT_EXECUTABLE} commit -q -m one WORKING_DIRECTORY ${checkout}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h WORKING_DIRECTORY ${checkout}
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE)
file(WRITE ${checkout}/probe.cmake
     "set(ESTADOS_CHANGELOG \"${checkout}/CHANGELOG.md\")\n"
     "include(\"${SOURCE_DIR}/cmake/version.cmake\")\n"
     "message(\"\${ESTADOS_VERSION}|\${ESTADOS_VERSION_DATE}\")\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${checkout}/probe.cmake ERROR_VARIABLE printed OUTPUT_QUIET)
string(STRIP "${printed}" printed)
if(NOT printed STREQUAL "1.10.0~dev.20260304050607+git.${commit}|Wed, 4 Mar 2026 05:06:07 +0000")
  message(SEND_ERROR "checkout: version '${printed}', expected 1.10.0~dev.20260304050607+git.${commit}")
else()
  message(STATUS "checkout: ${printed}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
