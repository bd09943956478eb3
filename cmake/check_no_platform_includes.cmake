# Fails when one of FILES ("|"-separated) includes a header of a library only
# the platform may use: Qt and QtDBus (<Q...>, <qt...>), SDL (<SDL.h>,
# <SDL2/...>), libpulse (<pulse/...>), libpipewire and its SPA (<pipewire/...>,
# <spa/...>).
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  file(STRINGS "${file}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q|qt|SDL|pulse/|pipewire/|spa/)")
  if(hits)
    message(FATAL_ERROR "${file}: ${hits}\nOnly platform/ may include Qt, SDL, libpulse or libpipewire.")
  endif()
endforeach()
file(TOUCH "${STAMP}")
