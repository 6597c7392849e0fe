# Writes manual page PAGE as this build installs it, to OUTPUT: the
# version in its title line (.TH NAME 1 DATE "estados VERSION" ...) is the
# build's, so that `man` shows a development build as one; the rest of the
# page is its source, byte for byte.
#
# usage: cmake -DPAGE=... -DOUTPUT=... -DVERSION=... -P man_page_for_build.cmake
file(READ ${PAGE} text)
string(REGEX MATCH "^\\.TH [^\n]*\"estados [^\"\n]*\"" title "${text}")
if(NOT title)
  message(FATAL_ERROR "${PAGE}: its first line names no \"estados VERSION\"")
endif()
string(REGEX REPLACE "\"estados [^\"]*\"$" "\"estados ${VERSION}\"" built_title "${title}")
string(LENGTH "${title}" title_length)
string(SUBSTRING "${text}" ${title_length} -1 rest)
file(WRITE ${OUTPUT} "${built_title}${rest}")
