target_sources(tockwise_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/inifile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ini_text.h ${CMAKE_CURRENT_LIST_DIR}/ini_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.h ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
)
