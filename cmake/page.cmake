# The browser build (Emscripten): the game as thornwhirl.js/.wasm/.data, the
# page around it, its icons and the service worker's stamp; the only build
# whose SDL is Emscripten's own and whose output a browser loads.

# The waits yield to the browser (ASYNCIFY); the sounds are packed into
# thornwhirl.data; web/page/ is our own page around the canvas.
set_target_properties(thornwhirl PROPERTIES SUFFIX .js)
# The page's rides (web/page/scripts/ride.js) start the game themselves, with a
# ride's options, and hand rides over in memory from malloc; its board
# (board.js) holds the start back until THORNWHIRL_FOREST holds a ticket. No wait of
# ours is reached through a function pointer, so only the functions that
# call one directly are made able to pause: the painters (which reach
# operator new and printf, both of which call through pointers) stay small
# and quick to compile on a first visit.
target_link_options(thornwhirl PRIVATE -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT -sENVIRONMENT=web
  --preload-file ${CMAKE_SOURCE_DIR}/data@data
  -sEXPORTED_FUNCTIONS=_main,_malloc -sEXPORTED_RUNTIME_METHODS=callMain,UTF8ToString,ENV,addRunDependency,removeRunDependency)
# The page's scripts, and its styles, are served as one file each
# (cmake/webbundle.cmake), in this order: page.js sets up the Module the
# others add their hooks to.
set(PAGE_FOLDER ${CMAKE_SOURCE_DIR}/web/page)
# The page names the console's buttons as platform.h does, and reads
# gamepads by the desktop's list of what their controls do.
set(BUTTON_LIST ${CMAKE_SOURCE_DIR}/include/platform.h)
set(PAD_MEANING ${CMAKE_SOURCE_DIR}/src/platform/padmeaning.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BUTTON_LIST} ${PAD_MEANING})
file(STRINGS ${BUTTON_LIST} BUTTON_LINES REGEX "^  PLAT_BUTTON_[A-Z_]+ = [0-9]+,")
list(TRANSFORM BUTTON_LINES REPLACE "^  PLAT_BUTTON_([A-Z_]+) = ([0-9]+),.*$" "  \\1: \\2")
list(JOIN BUTTON_LINES ",\n" BUTTON_ENTRIES)
file(STRINGS ${PAD_MEANING} PAD_LINES REGEX "^PAD\\(")
list(TRANSFORM PAD_LINES REPLACE "^PAD\\((\"[^\"]+\"), ([A-Z_]+)\\)$" "  [\\1, window.ButtonNumber.\\2]")
list(JOIN PAD_LINES ",\n" PAD_ENTRIES)
file(WRITE ${CMAKE_BINARY_DIR}/page-parts/padmeaning.js
  "// Written by the build from include/platform.h's buttons and src/platform/padmeaning.inc:\n"
  "// the console's buttons by name, and [control, console button].\n"
  "window.ButtonNumber = {\n${BUTTON_ENTRIES}\n};\n"
  "window.PadMeaning = [\n${PAD_ENTRIES}\n];\n")
set(PAGE_PARTS_js ${PAGE_FOLDER}/scripts/page.js ${PAGE_FOLDER}/scripts/sound.js
  ${CMAKE_BINARY_DIR}/page-parts/padmeaning.js ${PAGE_FOLDER}/scripts/buttons.js ${PAGE_FOLDER}/scripts/touch.js
  ${PAGE_FOLDER}/scripts/gamepad.js ${PAGE_FOLDER}/scripts/offline.js ${PAGE_FOLDER}/scripts/ride.js
  ${PAGE_FOLDER}/scripts/board.js)
set(PAGE_PARTS_css ${PAGE_FOLDER}/styles/page.css ${PAGE_FOLDER}/styles/ride.css)
foreach(kind js css)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page.${kind}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_BINARY_DIR}/page.${kind} "-DPARTS=${PAGE_PARTS_${kind}}"
            -P ${CMAKE_SOURCE_DIR}/cmake/webbundle.cmake
    DEPENDS ${PAGE_PARTS_${kind}} ${CMAKE_SOURCE_DIR}/cmake/webbundle.cmake VERBATIM)
endforeach()
add_custom_target(thornwhirl_page ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PAGE_FOLDER}/index.html ${PAGE_FOLDER}/manifest.webmanifest
          ${CMAKE_BINARY_DIR}
  DEPENDS ${CMAKE_BINARY_DIR}/page.js ${CMAKE_BINARY_DIR}/page.css)
# The home-screen icons are the tree the game paints, written by the
# host's own iconshot (./dev web builds it first).
set(THORNWHIRL_ICONSHOT "" CACHE FILEPATH "The host's iconshot, which paints the page's icons")
if(THORNWHIRL_ICONSHOT)
  foreach(size 192 512)
    list(APPEND PAGE_ICONS ${CMAKE_BINARY_DIR}/icon-${size}.png)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icon-${size}.png
      COMMAND ${THORNWHIRL_ICONSHOT} ${CMAKE_BINARY_DIR}/icon-${size}.png ${size}
      DEPENDS ${THORNWHIRL_ICONSHOT})
  endforeach()
  add_custom_target(thornwhirl_page_icons ALL DEPENDS ${PAGE_ICONS})
else()
  message(WARNING "THORNWHIRL_ICONSHOT is not set: the page has no icons")
endif()
# The service worker keeps each build under a cache named by a hash of its
# files, written into it once they are all built (cmake/webstamp.cmake).
add_custom_target(thornwhirl_page_stamp ALL
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}/web/page/sw.js
          -P ${CMAKE_SOURCE_DIR}/cmake/webstamp.cmake)
add_dependencies(thornwhirl_page_stamp thornwhirl thornwhirl_page)
if(THORNWHIRL_ICONSHOT)
  add_dependencies(thornwhirl_page_stamp thornwhirl_page_icons)
endif()
