# The sound service: SDL output, the cue mixer and its frame clock, cue files.
target_sources(tockwise_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sdl_sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_frame_clock.h ${CMAKE_CURRENT_LIST_DIR}/audio_frame_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_spsc_ring.h
  ${CMAKE_CURRENT_LIST_DIR}/audio_cue_samples.h ${CMAKE_CURRENT_LIST_DIR}/audio_cue_samples.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_cue_mixer.h ${CMAKE_CURRENT_LIST_DIR}/audio_cue_mixer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_wave_file.h ${CMAKE_CURRENT_LIST_DIR}/sound_wave_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_cue_files.h ${CMAKE_CURRENT_LIST_DIR}/sound_cue_files.cpp
)
