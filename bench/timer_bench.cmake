# Lateness, CPU and wake-ups of the precision timer beside a sleep-then-poll timer.
add_executable(timer_bench ${CMAKE_CURRENT_LIST_DIR}/timer_bench.cpp)
target_link_libraries(timer_bench PRIVATE tockwise_platform Qt6::Widgets Threads::Threads)
