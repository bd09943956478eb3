# The icon, the desktop entry and the AppStream metadata, installed where
# desktop menus and software centres look for them.
set(TOCKWISE_ICONS ${CMAKE_CURRENT_LIST_DIR}/icons)

foreach(size 16 32)
  set(dir icons/hicolor/${size}x${size}/apps)
  install(FILES ${TOCKWISE_ICONS}/tockwise-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/${dir} RENAME tockwise.png)
  # The build tree keeps the icons under share/ beside the program's folder,
  # as an installed tree does, so the window finds them either way.
  configure_file(${TOCKWISE_ICONS}/tockwise-${size}.png ${PROJECT_BINARY_DIR}/share/${dir}/tockwise.png COPYONLY)
endforeach()
install(FILES ${TOCKWISE_ICONS}/tockwise.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/io.github.tockwise.Tockwise.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/io.github.tockwise.Tockwise.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/tockwise.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
