# Each folder of the platform is one service and one library, which may
# include its own headers and those of the services its library links
# (platform/*/CMakeLists.txt), so no service includes a later one's and no
# two include each other. A file outside the folders, or a folder this table
# does not know, fails too. SOURCE is the project's folder.
cmake_minimum_required(VERSION 3.25)

set(may_include_base    base)
set(may_include_timer   timer base)
set(may_include_ini     ini base)
set(may_include_audio   audio timer base)
set(may_include_desktop desktop base)
set(may_include_vcl     vcl audio timer base)

file(GLOB_RECURSE files RELATIVE "${SOURCE}/platform" "${SOURCE}/platform/*.h" "${SOURCE}/platform/*.cpp")
set(failures "")
foreach(file IN LISTS files)
  string(REGEX REPLACE "/.*$" "" folder "${file}")
  if(folder STREQUAL file OR NOT DEFINED may_include_${folder})
    string(APPEND failures "  platform/${file} is in no service's folder\n")
    continue()
  endif()
  file(STRINGS "${SOURCE}/platform/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"platform/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"platform/([^/\"]+)/.*$" "\\1" theirs "${line}")
    if(NOT theirs IN_LIST may_include_${folder})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      string(APPEND failures "  platform/${file} includes ${included}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "A service includes a header of one its library does not link:\n${failures}")
endif()
