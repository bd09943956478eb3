target_sources(tockwise_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sdl_sound.cpp)
