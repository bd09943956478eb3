# The platform's services include only their own headers and those of the
# services before them (tockwise_clock, tockwise_audio, tockwise_window,
# tockwise_ini: platform/CMakeLists.txt), so no two include each other.
# SOURCE is the project's folder.
cmake_minimum_required(VERSION 3.25)

# The service a platform file belongs to, by its path below platform/.
function(service_of path out)
  if(path MATCHES "^timer/(clock\\.h|event_stamp\\.h|timer_schedule\\.(h|cpp))$" OR path STREQUAL "messages.h")
    set(${out} 0 PARENT_SCOPE)  # tockwise_clock (and the texts every service says)
  elseif(path STREQUAL "audio/sound_playsound.cpp")
    set(${out} 2 PARENT_SCOPE)  # plays through the application: tockwise_window
  elseif(path MATCHES "^audio/")
    set(${out} 1 PARENT_SCOPE)  # tockwise_audio
  elseif(path MATCHES "^ini/")
    set(${out} 3 PARENT_SCOPE)  # tockwise_ini
  else()
    set(${out} 2 PARENT_SCOPE)  # tockwise_window: vcl/, the timers, desktop/
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE}/platform" "${SOURCE}/platform/*.h" "${SOURCE}/platform/*.cpp")
set(failures "")
foreach(file IN LISTS files)
  service_of("${file}" own)
  file(STRINGS "${SOURCE}/platform/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"platform/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"platform/([^\"]+)\".*$" "\\1" included "${line}")
    service_of("${included}" theirs)
    if(theirs GREATER own)
      string(APPEND failures "  platform/${file} includes platform/${included}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "A service includes a later one's header:\n${failures}")
endif()
