# Windows tests under Wine, through CTest. The build makes one private Wine
# prefix; a setup fixture starts the wine server and Wine's background
# programs with their streams away from CTest's pipes (otherwise every test
# waits seconds for them to let go), and a cleanup fixture ends them.

find_program(WINE wine REQUIRED)
find_program(WINESERVER wineserver REQUIRED)
find_program(WINEBOOT wineboot REQUIRED)

set(TAVREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_SOURCE_DIR}/tools/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

add_custom_command(
  OUTPUT ${TAVREL_WINEPREFIX}/.ready
  COMMAND ${CMAKE_BINARY_DIR}/wine-run --boot
  COMMENT "Making the private Wine prefix (once)")
add_custom_target(wineprefix ALL DEPENDS ${TAVREL_WINEPREFIX}/.ready)

# GoogleTest from Debian's sources, built with the MinGW compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(gtarget gtest gtest_main gmock gmock_main)
  target_compile_options(${gtarget} PRIVATE -Wno-error)
endforeach()
include(GoogleTest)

add_test(NAME wine_start COMMAND ${CMAKE_BINARY_DIR}/wine-run --start)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
add_test(NAME wine_stop COMMAND ${CMAKE_BINARY_DIR}/wine-run --stop)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# Files whose permissions the Unix side sets: Wine derives their DACL from
# the Unix mode.
set(TAVREL_WINE_FIXTURES ${CMAKE_BINARY_DIR}/wine-fixtures)
add_test(NAME wine_fixture_files
         COMMAND sh ${CMAKE_SOURCE_DIR}/tools/wine-fixture-files ${TAVREL_WINE_FIXTURES})
# A setup of the fixture "wine" itself: every Wine test requires that one.
set_tests_properties(wine_fixture_files PROPERTIES FIXTURES_SETUP wine)

# tavrel_wine_test(target SOURCES ... [LOCKS lock ...] [FIXTURES fixture ...])
function(tavrel_wine_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LOCKS;LIBS;FIXTURES;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/wine/support/wine.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tavrel_memory tavrel_win32 tavrel_core gtest_main gmock)
  target_compile_definitions(${target} PRIVATE
    TAVREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    TAVREL_TEST_BIN_DIR="${CMAKE_BINARY_DIR}"
    TAVREL_WINE_FIXTURES="${TAVREL_WINE_FIXTURES}"
    TAVREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # gtest_discover_tests reads PROPERTIES as flat key/value pairs, so a
  # value must be one word (a list would be split into false pairs and its
  # locks lost): the fixture "wine", and one lock made of all the locks.
  set(props FIXTURES_REQUIRED wine ${ARG_FIXTURES} ${ARG_PROPERTIES})
  if(ARG_LOCKS)
    string(JOIN "+" lock ${ARG_LOCKS})
    set(props RESOURCE_LOCK ${lock} ${props})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       TEST_PREFIX "wine." PROPERTIES ${props})
endfunction()

file(GLOB TAVREL_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/*_test.cpp)
tavrel_wine_test(wine_tests SOURCES ${TAVREL_WINE_TESTS})

# Tests that use a Wine-wide resource (the "Spooler" service, the product
# pipe, the product's registry key) run one at a time.
file(GLOB TAVREL_WINE_SERIAL_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/serial/*_test.cpp)
# Wine runs a dism.exe copied over its own only when told to load it
# (the setup program's DISM test).
tavrel_wine_test(wine_serial_tests SOURCES ${TAVREL_WINE_SERIAL_TESTS}
                 LOCKS spooler product_pipe product_registry
                 PROPERTIES ENVIRONMENT WINEDLLOVERRIDES=dism.exe=n)

# Programs that tests start (stand-ins and recorders): each file in
# tests/wine/programs/ becomes <name>.exe in the build folder.
file(GLOB TAVREL_WINE_PROGRAMS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/programs/*.cpp)
foreach(source IN LISTS TAVREL_WINE_PROGRAMS)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE tavrel_memory tavrel_win32 tavrel_core)
  target_link_options(${name} PRIVATE -municode)
  add_dependencies(wine_tests ${name})
  add_dependencies(wine_serial_tests ${name})
endforeach()

# The setup program's whole install against Wine's service manager and
# spooler, in a throw-away prefix of its own (the real print service makes
# folders in ProgramData); the composed program and the stand-ins come
# from the build.
add_test(NAME wine_whole_install
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/scripts/whole_install_test.sh
                 ${WINE} ${WINESERVER} ${WINEBOOT} ${CMAKE_BINARY_DIR})
set_tests_properties(wine_whole_install PROPERTIES TIMEOUT 240)

# The shipped setup program's status, stop and uninstall against a service,
# driver, port and printer made in a throw-away prefix of its own.
add_test(NAME wine_lifecycle
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/scripts/lifecycle_test.sh
                 ${WINE} ${WINESERVER} ${WINEBOOT} ${CMAKE_BINARY_DIR})
set_tests_properties(wine_lifecycle PROPERTIES TIMEOUT 240)
