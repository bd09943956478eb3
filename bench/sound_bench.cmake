# Where the ticks land in the audio, and what ticking costs.
add_executable(sound_bench ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_bench_support.h)
target_link_libraries(sound_bench PRIVATE tockwise_form Qt6::Widgets Threads::Threads)
target_compile_definitions(sound_bench PRIVATE TOCKWISE_CUE_DIR="${CMAKE_SOURCE_DIR}/resources/cues")

add_executable(sound_cpu_bench ${CMAKE_CURRENT_LIST_DIR}/sound_cpu_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_bench_support.h)
target_link_libraries(sound_cpu_bench PRIVATE tockwise_form Qt6::Widgets Threads::Threads)
target_compile_definitions(sound_cpu_bench PRIVATE TOCKWISE_CUE_DIR="${CMAKE_SOURCE_DIR}/resources/cues")

add_executable(stream_timing_bench ${CMAKE_CURRENT_LIST_DIR}/stream_timing_bench.cpp)
target_link_libraries(stream_timing_bench PRIVATE tockwise_platform)

# Records a PipeWire sink natively, each buffer dated by its graph cycle.
add_executable(pw_monitor_record ${CMAKE_CURRENT_LIST_DIR}/pw_monitor_record.cpp)
target_link_libraries(pw_monitor_record PRIVATE PkgConfig::LIBPIPEWIRE)
