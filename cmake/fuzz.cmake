# libFuzzer targets, one per text rule, built with clang and its own standard
# library (the GNU one offers clang no <expected>). Included before the
# product's libraries so that every product source gets the fuzzer's coverage
# and the sanitizers; no test is built in this configuration.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TAVREL_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-16)")
endif()

add_compile_options(-stdlib=libc++ -fsanitize=fuzzer-no-link,address,undefined
                    -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_link_options(-stdlib=libc++ -fsanitize=address,undefined)

file(GLOB TAVREL_FUZZ_TARGETS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus
     CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/*)
foreach(target IN LISTS TAVREL_FUZZ_TARGETS)
  add_executable(fuzz_${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/${target}.cpp
                 ${CMAKE_SOURCE_DIR}/tests/fuzz/entry.cpp ${CMAKE_SOURCE_DIR}/tests/fuzz/check.cpp
                 ${CMAKE_SOURCE_DIR}/tests/fuzz/reference.cpp)
  target_include_directories(fuzz_${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(fuzz_${target} PRIVATE TAVREL_FUZZ_TARGET=${target})
  target_link_libraries(fuzz_${target} PRIVATE tavrel_core)
  # Debian's libFuzzer runtime is built against the GNU standard library;
  # its symbols live in another namespace than libc++'s, so both link. It is
  # named by file, since the driver turns -lstdc++ into -lc++ here.
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${target} PRIVATE -l:libstdc++.so.6)
endforeach()
