tockwise_test(test_logic
  logic/logic_fixture.h
  logic/beat_tick_test.cpp
  logic/start_stop_test.cpp
  logic/clock_step_test.cpp
)
