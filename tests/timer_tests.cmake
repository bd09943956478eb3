tockwise_test(test_timer
  platform/timer_schedule_test.cpp
  platform/super_timer_test.cpp
)
