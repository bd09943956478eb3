add_executable(display_bench display_bench.cpp)
target_link_libraries(display_bench PRIVATE tockwise_core Qt6::Widgets SDL2::SDL2 Threads::Threads)
