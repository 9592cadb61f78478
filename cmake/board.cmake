# The board (src/board/): a service apart from the game, built only on the
# host where its HTTP and database libraries are found.

# The board (src/board/): a high-score service that replays every ride. Its
# HTTP and database libraries stay out of the game and out of the handheld's
# replay: only the board, its tests and the desktop replay's --submit link
# them, and only where they are found (not in cross builds).
pkg_check_modules(BOARD_LIBS QUIET IMPORTED_TARGET cpp-httplib libmicrohttpd sqlite3 libpq libcrypto)
# ICU for riders' names (normalised, one script): the board's alone.
pkg_check_modules(BOARD_TEXT QUIET IMPORTED_TARGET icu-uc icu-i18n)
find_package(nlohmann_json 3 QUIET)
if(BOARD_LIBS_FOUND AND BOARD_TEXT_FOUND AND nlohmann_json_FOUND AND NOT CMAKE_CROSSCOMPILING)
  set(board_found ON)
else()
  set(board_found OFF)
endif()
option(THORNWHIRL_BOARD "Build the board (needs cpp-httplib, libmicrohttpd, SQLite, libpq, OpenSSL, ICU, nlohmann-json)" ${board_found})
if(THORNWHIRL_BOARD)
  if(NOT board_found)
    message(FATAL_ERROR "THORNWHIRL_BOARD needs libcpp-httplib-dev, libmicrohttpd-dev, libsqlite3-dev, libpq-dev, libssl-dev, libicu-dev and nlohmann-json3-dev")
  endif()
  add_library(thornwhirl_board STATIC
    src/board/board.cpp
    src/board/bsettings.cpp
    src/board/brate.cpp
    src/board/bhttp.cpp
    src/board/bcache.cpp
    src/board/broutes.cpp
    src/board/bride.cpp
    src/board/bstore.cpp
    src/board/bticket.cpp
    src/board/bsql.cpp
    src/board/bsqlite.cpp
    src/board/bpg.cpp
    src/board/bverify.cpp)
  target_compile_options(thornwhirl_board PRIVATE -Wall -Wextra)
  # The board serves the page's files by the list the web zip is made from.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/files.txt)
  file(STRINGS ${CMAKE_SOURCE_DIR}/web/files.txt page_files REGEX "^[^#]")
  list(JOIN page_files "," page_files)
  set_property(SOURCE src/board/broutes.cpp APPEND PROPERTY COMPILE_DEFINITIONS THORNWHIRL_PAGE_FILES="${page_files}")
  target_link_libraries(thornwhirl_board PUBLIC thornwhirl_core PkgConfig::BOARD_LIBS PkgConfig::BOARD_TEXT nlohmann_json::nlohmann_json pthread)
  add_executable(thornwhirl-board src/board/thornwhirl-board.cpp)
  target_link_libraries(thornwhirl-board PRIVATE thornwhirl_board)
  add_dependencies(thornwhirl-board thornwhirl-replay)
  # Its figures (./dev board-bench): throughput and latency under load.
  add_executable(board_load bench/board_load.cpp)
  target_link_libraries(board_load PRIVATE thornwhirl_board)
  add_executable(board_http bench/board_http.cpp)
  target_link_libraries(board_http PRIVATE thornwhirl_board)
  add_executable(board_rank bench/board_rank.cpp)
  target_link_libraries(board_rank PRIVATE thornwhirl_board)
  # Its main() hands the submitting to the replay (REPLAYRun).
  target_sources(thornwhirl-replay PRIVATE src/board/bsubmit.cpp)
  target_compile_definitions(thornwhirl-replay PRIVATE THORNWHIRL_SUBMIT)
  target_link_libraries(thornwhirl-replay PRIVATE PkgConfig::BOARD_LIBS nlohmann_json::nlohmann_json)
endif()
