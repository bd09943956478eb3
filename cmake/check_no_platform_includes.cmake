# Fails when one of FILES ("|"-separated) includes a Qt or SDL header.
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  file(STRINGS "${file}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q|qt|SDL)")
  if(hits)
    message(FATAL_ERROR "${file}: ${hits}\nOnly platform/ may include Qt or SDL.")
  endif()
endforeach()
file(TOUCH "${STAMP}")
