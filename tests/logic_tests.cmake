tockwise_test(test_logic
  logic/beat_tick_test.cpp
)
