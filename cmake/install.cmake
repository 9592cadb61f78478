# Installing and the Debian package: install rules, launchers, man pages,
# the menu and software centres' entries, the icons and CPack. Nothing here
# is built for play or tests, only for `cmake --install` and `cpack`.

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
# Filled into the package's control file and the software centres' entry.
set(THORNWHIRL_MAINTAINER "Thornwhirl developers <thornwhirl@example.org>" CACHE STRING
    "The package's maintainer, name <address>")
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME thornwhirl)
set(CPACK_PACKAGE_CONTACT "${THORNWHIRL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pseudo-3D motorbike arcade game in a forest")
set(CPACK_PACKAGE_DESCRIPTION "Ride a motorbike through a forest, seen from behind the handlebars.
Trees stream towards you and enemy riders weave between them; steer
between the trees and fire your missile to bring the riders down. Riding
into a tree costs a life, clearing every rider starts the next level with
more trees, and odd levels are ridden by day, even ones at night.
.
Made for a 320x240 handheld and played with the arrow keys on a desktop.
Every game is kept as a small ride file that thornwhirl-replay plays back.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${THORNWHIRL_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
