# Native tests: the rules and the in-memory platform, on Linux.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE TAVREL_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
add_executable(native_tests ${TAVREL_NATIVE_TESTS})
target_include_directories(native_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(native_tests PRIVATE tavrel_memory tavrel_core GTest::gtest_main GTest::gmock)
target_compile_definitions(native_tests PRIVATE TAVREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(native_tests DISCOVERY_TIMEOUT 60)

include(${CMAKE_SOURCE_DIR}/cmake/replay.cmake)
