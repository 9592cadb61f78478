# Installing: install rules, launchers, man pages, the menu and software
# centres' entries, the icons and the board. Nothing here is built for play
# or tests, only for `cmake --install` (which debian/rules runs).

# Installed like a desktop game: a launcher on the PATH for each program that
# starts it in its data folder (the sound check first for the game), a menu
# entry, the icon the game paints, man pages and the software centres' entry.
# THORNWHIRL_GAMES_LAYOUT places them as Debian's games policy asks
# (the package's layout); without it, a plain prefix such as ~/.local.
include(GNUInstallDirs)
option(THORNWHIRL_GAMES_LAYOUT "Install in games/, share/games/ and lib/games/ (Debian's games policy)" OFF)
if(THORNWHIRL_GAMES_LAYOUT)
  set(GAME_BINDIR games)
  set(GAME_DATADIR share/games/thornwhirl)
  set(GAME_LIBDIR lib/games/thornwhirl)
else()
  set(GAME_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(GAME_DATADIR ${CMAKE_INSTALL_DATADIR}/thornwhirl)
  set(GAME_LIBDIR ${CMAKE_INSTALL_LIBEXECDIR}/thornwhirl)
endif()
# Filled into the software centres' entry.
set(THORNWHIRL_HOMEPAGE "https://thornwhirl.example.org/" CACHE STRING
    "Where the game lives; the software centres' screenshots are docs/*.png under it")
set(THORNWHIRL_APPSTREAM_ID org.example.thornwhirl CACHE STRING
    "The software centres' name for the game: the homepage's domain reversed, then the game")

foreach(program thornwhirl thornwhirl-replay)
  set(PROGRAM ${program})
  set(SOUND_CHECK "")
  if(program STREQUAL thornwhirl)
    # The game itself stops without a sound device: here it plays silently.
    set(SOUND_CHECK "if ! reason=$(\"$lib/soundcheck\" 2>&1); then
  echo \"No sound device could be opened (\${reason:-no reason given}): playing without sound.\"
  export SDL_AUDIODRIVER=dummy
fi
")
  endif()
  configure_file(cmake/launcher.sh.in launcher-${program}.sh @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher-${program}.sh DESTINATION ${GAME_BINDIR} RENAME ${program})
  # Man pages are compressed as Debian wants them; the date is the source's.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${program}.6.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/${program}.6 > ${CMAKE_BINARY_DIR}/man/${program}.6.gz
    DEPENDS docs/${program}.6)
  list(APPEND DOC_FILES ${CMAKE_BINARY_DIR}/man/${program}.6.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${program}.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
install(TARGETS thornwhirl thornwhirl-replay soundcheck DESTINATION ${GAME_LIBDIR})
install(DIRECTORY data DESTINATION ${GAME_DATADIR})
install(FILES cmake/thornwhirl.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(cmake/thornwhirl.metainfo.xml.in thornwhirl.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/thornwhirl.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${THORNWHIRL_APPSTREAM_ID}.metainfo.xml)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS debian/changelog)
list(APPEND DOC_FILES ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/thornwhirl)
add_custom_target(thornwhirl_docs ALL DEPENDS ${DOC_FILES})

# The icons need libpng (the ARM cross-build has none, and needs no icons).
if(TARGET PkgConfig::PNG)
  set(ICON_SIZES 16 24 32 48 64 128 256)
  foreach(size ${ICON_SIZES})
    list(APPEND ICON_FILES ${CMAKE_BINARY_DIR}/icons/${size}.png)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icons/${size}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
      COMMAND iconshot ${CMAKE_BINARY_DIR}/icons/${size}.png ${size}
      DEPENDS iconshot)
    install(FILES ${CMAKE_BINARY_DIR}/icons/${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME thornwhirl.png)
  endforeach()
  add_custom_target(thornwhirl_icons ALL DEPENDS ${ICON_FILES})
endif()

# The board is a system service: its program in sbin, its page in section 8.
if(TARGET thornwhirl-board)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/thornwhirl-board.8.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/thornwhirl-board.8 > ${CMAKE_BINARY_DIR}/man/thornwhirl-board.8.gz
    DEPENDS docs/thornwhirl-board.8)
  add_custom_target(thornwhirl_board_man ALL DEPENDS ${CMAKE_BINARY_DIR}/man/thornwhirl-board.8.gz)
  install(TARGETS thornwhirl-board DESTINATION ${CMAKE_INSTALL_SBINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/man/thornwhirl-board.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
endif()
