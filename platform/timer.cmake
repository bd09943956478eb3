# The precision timer: its schedule (pure arithmetic), the system calls its
# worker thread needs, and the timer itself.
target_sources(tockwise_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/timer_schedule.h ${CMAKE_CURRENT_LIST_DIR}/timer_schedule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_thread_os.h ${CMAKE_CURRENT_LIST_DIR}/timer_thread_os.cpp
  ${CMAKE_CURRENT_LIST_DIR}/super_timer.cpp
)
