# Checks that what the project says of itself in several files agrees.
#   cmake -DSOURCE=<source dir> -DVERSION=<project version> -DCHECK=<check> -P metadata_test.cmake
#   CHECK=keywords: the desktop entry and the AppStream metadata list the same
#                   search keywords (software centres and menus search both).
#   CHECK=version:  debian/changelog's newest entry and the metadata's newest
#                   release are the project version.
set(desktop_file ${SOURCE}/resources/io.github.tockwise.Tockwise.desktop)
set(metainfo_file ${SOURCE}/resources/io.github.tockwise.Tockwise.metainfo.xml)
file(READ ${metainfo_file} metainfo)

if(CHECK STREQUAL "keywords")
  file(READ ${desktop_file} desktop)
  set(desktop_keywords)
  if(desktop MATCHES "\nKeywords=([^\n]*)")
    string(REGEX REPLACE ";$" "" desktop_keywords "${CMAKE_MATCH_1}")  # then a CMake list
  endif()
  string(REGEX MATCHALL "<keyword>[^<]*</keyword>" tags "${metainfo}")
  set(metainfo_keywords)
  foreach(tag IN LISTS tags)
    string(REGEX REPLACE "</?keyword>" "" word "${tag}")
    list(APPEND metainfo_keywords "${word}")
  endforeach()
  if(NOT desktop_keywords OR NOT metainfo_keywords)
    message(FATAL_ERROR "no keywords found: desktop entry '${desktop_keywords}', metadata '${metainfo_keywords}'")
  endif()
  list(SORT desktop_keywords)
  list(SORT metainfo_keywords)
  if(NOT desktop_keywords STREQUAL metainfo_keywords)
    message(FATAL_ERROR "the desktop entry's keywords (${desktop_keywords}) differ from the metadata's (${metainfo_keywords})")
  endif()
elseif(CHECK STREQUAL "version")
  file(STRINGS ${SOURCE}/debian/changelog first LIMIT_COUNT 1)
  if(NOT first MATCHES "^tockwise \\(([^)]+)\\) ")
    message(FATAL_ERROR "debian/changelog begins with no entry: '${first}'")
  endif()
  set(changelog_version ${CMAKE_MATCH_1})
  # Releases are listed newest first.
  if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"")
    message(FATAL_ERROR "the metadata lists no release")
  endif()
  set(release_version ${CMAKE_MATCH_1})
  if(NOT changelog_version STREQUAL VERSION OR NOT release_version STREQUAL VERSION)
    message(FATAL_ERROR "the project version is ${VERSION}, but debian/changelog's newest entry is "
                        "${changelog_version} and the metadata's newest release is ${release_version}")
  endif()
else()
  message(FATAL_ERROR "no check '${CHECK}'")
endif()
