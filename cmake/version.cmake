# The version of this build, from one place: CHANGELOG.md. Its newest
# section is either a release ("## 1.0.0 - 2026-12-16"), and the build is
# that release, or "## Unreleased", and the build is a development build of
# the next minor version, named so that apt and a bug report tell it from a
# release: 1.1.0~dev.20261231105916+git.abc1234 (the commit's time in UTC,
# so that later builds sort after earlier ones, and the commit), or
# 1.1.0~dev outside a git checkout of its own. Debian orders "~" before the
# release itself.
#
# ESTADOS_CHANGELOG names another changelog (the tests' own); the commit is
# that of the checkout holding it.
#
# Sets ESTADOS_RELEASE_VERSION (the newest release, X.Y.Z),
# ESTADOS_BASE_VERSION (the version this build is or leads to, X.Y.Z, for
# project()), ESTADOS_VERSION (the full name) and ESTADOS_VERSION_DATE (the
# release's date, or the commit's, in the RFC 5322 form Debian's changelog
# uses).

if(NOT ESTADOS_CHANGELOG)
  set(ESTADOS_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md)
endif()
get_filename_component(estados_changelog_dir ${ESTADOS_CHANGELOG} DIRECTORY)
file(STRINGS ${ESTADOS_CHANGELOG} estados_sections REGEX "^## ")
if(NOT estados_sections)
  message(FATAL_ERROR "CHANGELOG.md has no section (\"## Unreleased\" or \"## X.Y.Z - YYYY-MM-DD\")")
endif()
list(GET estados_sections 0 estados_newest)
set(estados_release_heading "^## ([0-9]+)\\.([0-9]+)\\.([0-9]+) - ([0-9]+)-([0-9]+)-([0-9]+)$")
set(ESTADOS_RELEASE_VERSION "")
foreach(heading IN LISTS estados_sections)
  if(heading MATCHES "${estados_release_heading}")
    set(ESTADOS_RELEASE_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
    math(EXPR estados_next_minor "${CMAKE_MATCH_2} + 1")
    set(estados_next "${CMAKE_MATCH_1}.${estados_next_minor}.0")
    # CMake formats only the current time, so the release's date is written
    # out here.
    set(estados_days Sun Mon Tue Wed Thu Fri Sat)
    set(estados_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(estados_y ${CMAKE_MATCH_4})
    math(EXPR estados_m "${CMAKE_MATCH_5}")
    math(EXPR estados_d "${CMAKE_MATCH_6}")
    if(estados_m LESS 1 OR estados_m GREATER 12 OR estados_d LESS 1 OR estados_d GREATER 31)
      message(FATAL_ERROR "CHANGELOG.md: no such date in \"${heading}\"")
    endif()
    # Day of the week by Sakamoto's rule, 0 for Sunday.
    set(estados_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR estados_month_index "${estados_m} - 1")
    list(GET estados_offsets ${estados_month_index} estados_offset)
    set(estados_yy ${estados_y})
    if(estados_m LESS 3)
      math(EXPR estados_yy "${estados_y} - 1")
    endif()
    math(EXPR estados_weekday
         "(${estados_yy} + ${estados_yy} / 4 - ${estados_yy} / 100 + ${estados_yy} / 400 + ${estados_offset} + ${estados_d}) % 7")
    list(GET estados_days ${estados_weekday} estados_day_name)
    list(GET estados_months ${estados_month_index} estados_month_name)
    if(estados_d LESS 10)
      set(estados_d "0${estados_d}")
    endif()
    set(estados_release_date "${estados_day_name}, ${estados_d} ${estados_month_name} ${estados_y} 00:00:00 +0000")
    break()
  endif()
endforeach()
if(NOT ESTADOS_RELEASE_VERSION)
  message(FATAL_ERROR "CHANGELOG.md names no release (\"## X.Y.Z - YYYY-MM-DD\")")
endif()

if(estados_newest MATCHES "${estados_release_heading}")
  set(ESTADOS_BASE_VERSION ${ESTADOS_RELEASE_VERSION})
  set(ESTADOS_VERSION ${ESTADOS_RELEASE_VERSION})
  set(ESTADOS_VERSION_DATE "${estados_release_date}")
elseif(estados_newest STREQUAL "## Unreleased")
  set(ESTADOS_BASE_VERSION ${estados_next})
  set(ESTADOS_VERSION "${estados_next}~dev")
  set(ESTADOS_VERSION_DATE "${estados_release_date}")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only the checkout that holds this changelog names the build: a source
    # tree unpacked inside another repository is not that repository's commit.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --absolute-git-dir
                    WORKING_DIRECTORY ${estados_changelog_dir}
                    OUTPUT_VARIABLE estados_git_dirs RESULT_VARIABLE estados_git_status
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE estados_git_error)
    set(estados_git_top "")
    if(estados_git_status EQUAL 0 AND estados_git_dirs MATCHES "^([^\n]+)\n([^\n]+)$")
      file(REAL_PATH "${CMAKE_MATCH_1}" estados_git_top)
      set(estados_git_dir "${CMAKE_MATCH_2}")
    endif()
    file(REAL_PATH "${estados_changelog_dir}" estados_source_top)
    if(estados_git_top STREQUAL estados_source_top)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                              ${GIT_EXECUTABLE} log -1 --format=%h%n%cd%n%cD --date=format-local:%Y%m%d%H%M%S
                      WORKING_DIRECTORY ${estados_changelog_dir}
                      OUTPUT_VARIABLE estados_commit RESULT_VARIABLE estados_git_status
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(estados_git_status EQUAL 0 AND estados_commit MATCHES "^([0-9a-f]+)\n([0-9]+)\n(.+)$")
        set(ESTADOS_VERSION "${estados_next}~dev.${CMAKE_MATCH_2}+git.${CMAKE_MATCH_1}")
        set(ESTADOS_VERSION_DATE "${CMAKE_MATCH_3}")
        # A new commit configures the build again, so the name stays true.
        if(EXISTS "${estados_git_dir}/logs/HEAD")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${estados_git_dir}/logs/HEAD")
        endif()
      endif()
    elseif(estados_git_error MATCHES "dubious ownership")
      message(STATUS "git refuses this checkout (another user's): the version names no commit")
    endif()
  endif()
else()
  message(FATAL_ERROR "CHANGELOG.md's newest section is neither \"## Unreleased\" nor a release: ${estados_newest}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ESTADOS_CHANGELOG})
