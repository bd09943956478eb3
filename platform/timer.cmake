target_sources(tockwise_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/super_timer.cpp)
