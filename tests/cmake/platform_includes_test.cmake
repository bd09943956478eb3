# Runs the include check (CHECK) on one small file per case, in WORK: each
# library header the platform keeps to itself must fail it, and the
# platform's own headers and the standard library's must pass.
cmake_minimum_required(VERSION 3.25)
set(refused
  "#include <pulse/simple.h>"
  "#include <pulse/pulseaudio.h>"
  "#include <pipewire/pipewire.h>"
  "#include <spa/param/audio/format-utils.h>"
  "#include <SDL.h>"
  "#include <SDL2/SDL_audio.h>"
  "#include <QWidget>"
  "#include <QtDBus/QDBusConnection>"
  "  #  include \"QString\""
)
set(allowed
  "#include <string>"
  "#include <queue>"
  "#include \"platform/vcl/controls.h\""
  "#include \"platform/audio/sound.h\""
  "// #include <pulse/simple.h> named in a comment"
)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")
set(n 0)
foreach(kind IN ITEMS refused allowed)
  foreach(line IN LISTS ${kind})
    math(EXPR n "${n} + 1")
    set(file "${WORK}/case${n}.cpp")
    file(WRITE "${file}" "// a form file\n${line}\n\nvoid Nothing() {}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DFILES=${file} -DSTAMP=${WORK}/case${n}.stamp -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(kind STREQUAL "refused" AND result EQUAL 0)
      string(APPEND failures "  passed, should fail: ${line}\n")
    elseif(kind STREQUAL "allowed" AND NOT result EQUAL 0)
      string(APPEND failures "  failed, should pass: ${line}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "The include check got these wrong:\n${failures}")
endif()
