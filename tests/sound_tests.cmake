tockwise_test(test_sound
  sound/simulated_device.h
  sound/frame_clock_test.cpp
)
