# The tests: the harness they and the benchmarks link, the GoogleTest suite,
# the regression rides, the fuzz shards, the command line and the board's
# tests. Host builds only (the browser build stops before them).

if(THORNWHIRL_TESTS OR THORNWHIRL_BENCHMARKS)
  # Virtual clock and scripted input, put between the game and SDL at link time.
  add_library(thornwhirl_harness OBJECT tests/harness.cpp)
  target_include_directories(thornwhirl_harness PUBLIC tests)
  target_link_libraries(thornwhirl_harness PUBLIC thornwhirl_lib)
  target_link_options(thornwhirl_harness INTERFACE
    -Wl,--wrap=SDL_GetTicks,--wrap=SDL_PollEvent,--wrap=SDL_UpdateRect,--wrap=SDL_Delay,--wrap=SDL_WM_ToggleFullScreen
    -Wl,--wrap=Mix_PlayChannelTimed,--wrap=chdir,--wrap=execl,--wrap=SDL_Quit,--wrap=LEVELRun,--wrap=FORESTNext
    -Wl,--wrap=SDL_JoystickName,--wrap=SDL_JoystickOpen)
endif()

if(THORNWHIRL_TESTS)
  enable_testing()
  # GoogleTest's own package file names GTest::gtest and GTest::gmock; CMake's
  # module does too only from CMake 3.20 (Debian 11 has 3.18).
  find_package(GTest CONFIG QUIET)
  if(NOT TARGET GTest::gmock)
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
  file(GLOB TEST_SOURCES CONFIGURE_DEPENDS tests/*_test.cpp)
  add_executable(thornwhirl_tests tests/main.cpp ${TEST_SOURCES})
  target_link_libraries(thornwhirl_tests PRIVATE thornwhirl_harness GTest::gtest GTest::gmock)
  add_dependencies(thornwhirl_tests thornwhirl_data)
  if(CMAKE_CROSSCOMPILING AND NOT THORNWHIRL_SANITIZE)
    # Under an emulator each process costs most of a second to start, more
    # than most tests take: the suite runs in GoogleTest's own shards, each
    # one process, side by side. Not with the sanitizers: there a death
    # test's child of a process that ran other tests fails AddressSanitizer's
    # own checks under qemu, so each test has its process.
    foreach(shard RANGE 0 7)
      add_test(NAME Tests.${shard} COMMAND thornwhirl_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(Tests.${shard} PROPERTIES TIMEOUT 1200 ENVIRONMENT
        "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;GTEST_TOTAL_SHARDS=8;GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(thornwhirl_tests
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
      DISCOVERY_TIMEOUT 60)
  endif()
  # Makes the regression rides (tests/rides/) from scripted buttons.
  add_executable(ride_record tests/ride_record.cpp)
  target_link_libraries(ride_record PRIVATE thornwhirl_harness)
  add_dependencies(ride_record thornwhirl_data)

  # Regression rides: each must replay to the score and last picture it was
  # recorded with. Re-record them (ride_record) when play changes on purpose.
  # Once more shown at 3x: the window's scaling leaves the game's picture alone.
  file(GLOB RIDES CONFIGURE_DEPENDS tests/rides/*.twr)
  foreach(ride ${RIDES})
    get_filename_component(name ${ride} NAME_WE)
    add_test(NAME Ride.${name} COMMAND thornwhirl-replay --headless ${ride} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    add_test(NAME Ride.${name}.scaled COMMAND thornwhirl-replay --headless ${ride} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(Ride.${name}.scaled PROPERTIES ENVIRONMENT THORNWHIRL_SCALE=3)
  endforeach()

  # Hostile command lines and random buttons: the first THORNWHIRL_FUZZ_CASES
  # fixed cases, in shards of 25 that ctest runs side by side and that stay
  # far inside their limit even under emulation with the sanitizers (where
  # fewer cases are run); ./dev fuzz N runs more.
  set(THORNWHIRL_FUZZ_CASES 500 CACHE STRING "Fixed fuzz cases the tests run")
  add_executable(thornwhirl_fuzz tests/fuzz.cpp)
  target_link_libraries(thornwhirl_fuzz PRIVATE thornwhirl_harness)
  add_dependencies(thornwhirl_fuzz thornwhirl_data)
  math(EXPR last_shard "(${THORNWHIRL_FUZZ_CASES} + 24) / 25 - 1")
  foreach(shard RANGE 0 ${last_shard})
    math(EXPR first "${shard} * 25 + 1")
    math(EXPR count "${THORNWHIRL_FUZZ_CASES} - ${shard} * 25")
    if(count GREATER 25)
      set(count 25)
    endif()
    add_test(NAME Fuzz.${shard} COMMAND thornwhirl_fuzz --first ${first} --count ${count}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(Fuzz.${shard} PROPERTIES TIMEOUT 300
                         ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  endforeach()
  add_test(NAME CommandLine COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cli_test.sh $<TARGET_FILE:thornwhirl>)
  add_test(NAME Layers COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers_test.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(CommandLine PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  add_test(NAME Docs COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs_test.sh ${CMAKE_SOURCE_DIR})
  # ./dev reads only the chosen target's tools/dev file: each must source
  # the others it uses.
  add_test(NAME DevSources COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dev_sources_test.sh)

  if(THORNWHIRL_BOARD)
    # The board's tests start the real board program on loopback, with a
    # SQLite file of their own, or on the PostgreSQL cluster that ./dev
    # board-test starts (THORNWHIRL_BOARD_TEST_POSTGRESQL; those tests are
    # skipped without it). They share that one database: one at a time.
    add_executable(thornwhirl_board_tests tests/main.cpp tests/board/fixture.cpp tests/board/unit_test.cpp
      tests/board/schema_test.cpp tests/board/service_test.cpp tests/board/hostile_test.cpp tests/board/http_test.cpp
      tests/board/ticket_test.cpp)
    target_include_directories(thornwhirl_board_tests PRIVATE tests/board)
    target_link_libraries(thornwhirl_board_tests PRIVATE thornwhirl_board GTest::gtest)
    add_dependencies(thornwhirl_board_tests thornwhirl-board thornwhirl-replay ride_record)
    # The programs and the source tree's files reach the tests from ctest, not
    # compiled in: a fresh clone elsewhere then finds every object in ccache.
    set(board_environment "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
      "THORNWHIRL_TEST_BOARD_PROGRAM=$<TARGET_FILE:thornwhirl-board>"
      "THORNWHIRL_TEST_REPLAY_PROGRAM=$<TARGET_FILE:thornwhirl-replay>"
      "THORNWHIRL_TEST_RIDE_RECORD=$<TARGET_FILE:ride_record>"
      "THORNWHIRL_TEST_RIDES=${CMAKE_SOURCE_DIR}/tests/rides"
      "THORNWHIRL_TEST_STALLED_REPLAY=${CMAKE_SOURCE_DIR}/tests/board/stalled-replay.sh")
    if(THORNWHIRL_SANITIZE)
      # AddressSanitizer reserves terabytes of address space: a sanitized
      # replay cannot run under the board's address-space limit.
      list(APPEND board_environment "THORNWHIRL_BOARD_REPLAY_MEMORY=0")
    endif()
    foreach(part
        "Unit:BoardName.*:BoardSubmitter.*:BoardOptionsTaken.*:BoardOptionKey.*:BoardPlayMillis.*:BoardRate.*:Both/BoardStore.*:Both/BoardSchema.*:BoardSql.*:BoardTicket*.*:Both/BoardTickets.*"
        "SQLite:Both/BoardService.*/SQLite:Both/BoardTicketService.*/SQLite"
        "PostgreSQL:Both/BoardService.*/PostgreSQL:Both/BoardTicketService.*/PostgreSQL"
        "Hostile:BoardHostile.*"
        "Http:BoardHttp.*:BoardSettings.*")
      string(REPLACE ":" ";" fields "${part}")
      list(POP_FRONT fields name)
      string(REPLACE ";" ":" filter "${fields}")
      add_test(NAME Board.${name} COMMAND thornwhirl_board_tests --gtest_filter=${filter}
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(Board.${name} PROPERTIES LABELS board TIMEOUT 600 ENVIRONMENT "${board_environment}")
    endforeach()
    set_tests_properties(Board.Unit Board.PostgreSQL PROPERTIES RESOURCE_LOCK board_postgresql)
    # ctest starts the costliest first; a fresh build folder has no timings of
    # its own yet, and the SQLite group (most of a minute) would start last.
    set_tests_properties(Board.SQLite Board.PostgreSQL PROPERTIES COST 60)
    set_tests_properties(Board.Hostile Board.Http PROPERTIES COST 10)
  endif()
endif()
