tockwise_test(test_sound
  sound/simulated_device.h
  sound/frame_clock_test.cpp
  sound/cue_mixer_test.cpp
  sound/cue_files_test.cpp
  sound/sdl_sound_test.cpp
)
target_compile_definitions(test_sound PRIVATE TOCKWISE_DATA_DIR="${TOCKWISE_DATA_DIR}")
