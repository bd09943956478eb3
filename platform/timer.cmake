# The precision timer: its schedule (pure arithmetic) and the kernel timer
# that keeps it.
target_sources(tockwise_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/timer_schedule.h ${CMAKE_CURRENT_LIST_DIR}/timer_schedule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/super_timer.cpp
)
