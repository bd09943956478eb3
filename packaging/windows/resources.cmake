# tockwise.exe's icon and version on Windows: the icon's two drawn sizes
# packed into a .ico by icoutils' icotool, compiled in with the version
# through a resource script.
enable_language(RC)
find_program(TOCKWISE_ICOTOOL icotool REQUIRED)
set(TOCKWISE_ICO ${CMAKE_CURRENT_BINARY_DIR}/tockwise.ico)
set(icon_pngs ${PROJECT_SOURCE_DIR}/resources/icons/tockwise-16.png ${PROJECT_SOURCE_DIR}/resources/icons/tockwise-32.png)
add_custom_command(OUTPUT ${TOCKWISE_ICO}
  COMMAND ${TOCKWISE_ICOTOOL} -c -o ${TOCKWISE_ICO} ${icon_pngs}
  DEPENDS ${icon_pngs}
  COMMENT "Packing the icon into tockwise.ico")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tockwise.rc.in ${CMAKE_CURRENT_BINARY_DIR}/tockwise.rc @ONLY)
# The resource compiler does not follow the icon by itself.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/tockwise.rc PROPERTIES OBJECT_DEPENDS ${TOCKWISE_ICO})
target_sources(tockwise PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tockwise.rc ${TOCKWISE_ICO})
