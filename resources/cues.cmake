# The four cue sounds. make_cues made the committed wave files; the target
# regenerate_cues makes them again into the source tree.
add_executable(make_cues ${CMAKE_CURRENT_LIST_DIR}/cues/make_cues.cpp ${CMAKE_CURRENT_LIST_DIR}/cues/wave_writer.h)
target_include_directories(make_cues PRIVATE ${CMAKE_SOURCE_DIR})
add_custom_target(regenerate_cues
  COMMAND make_cues ${CMAKE_CURRENT_LIST_DIR}/cues
  COMMENT "Making the cue sounds")

set(TOCKWISE_CUE_NAMES soft.wav loud.wav mark.wav fin.wav)
set(cue_sources "")
set(cue_copies "")
foreach(cue IN LISTS TOCKWISE_CUE_NAMES)
  list(APPEND cue_sources ${CMAKE_CURRENT_LIST_DIR}/cues/${cue})
  # Beside the built program, which finds them in its own folder.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/app/${cue}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/cues/${cue} ${CMAKE_BINARY_DIR}/app/${cue}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cues/${cue})
  list(APPEND cue_copies ${CMAKE_BINARY_DIR}/app/${cue})
endforeach()
add_custom_target(tockwise_cues ALL DEPENDS ${cue_copies})
# The program's target is made later in the top-level list.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL add_dependencies tockwise tockwise_cues)

install(FILES ${cue_sources} DESTINATION ${CMAKE_INSTALL_DATADIR}/tockwise)
