# The fuzz targets' seeds and past findings, replayed through the same entry
# points by a plain driver, one test per target (no libFuzzer needed).
set(TAVREL_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
add_executable(fuzz_replay ${TAVREL_FUZZ_DIR}/replay.cpp ${TAVREL_FUZZ_DIR}/check.cpp
               ${TAVREL_FUZZ_DIR}/reference.cpp ${TAVREL_FUZZ_DIR}/title.cpp
               ${TAVREL_FUZZ_DIR}/sddl.cpp ${TAVREL_FUZZ_DIR}/version.cpp
               ${TAVREL_FUZZ_DIR}/commandline.cpp ${TAVREL_FUZZ_DIR}/utf.cpp)
target_include_directories(fuzz_replay PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(fuzz_replay PRIVATE tavrel_core)
file(GLOB TAVREL_FUZZ_TARGETS LIST_DIRECTORIES true RELATIVE ${TAVREL_FUZZ_DIR}/corpus
     CONFIGURE_DEPENDS ${TAVREL_FUZZ_DIR}/corpus/*)
foreach(target IN LISTS TAVREL_FUZZ_TARGETS)
  add_test(NAME fuzz_replay.${target} COMMAND fuzz_replay ${target} ${TAVREL_FUZZ_DIR})
endforeach()
