# Windows: the Win32 platform, the three programs and the tests run under Wine.

# The C++ runtime goes into each program, so each .exe runs alone.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

set(TAVREL_WIN32_LIBS advapi32 kernel32 winspool wtsapi32 userenv shell32 ole32 bcrypt)

file(GLOB TAVREL_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/win32/*.cpp)
add_library(tavrel_win32 STATIC ${TAVREL_WIN32_SOURCES})
target_link_libraries(tavrel_win32 PUBLIC tavrel_core ${TAVREL_WIN32_LIBS})

function(tavrel_program target output_name source)
  add_executable(${target} ${source})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${target} PRIVATE tavrel_win32 tavrel_core)
  target_link_options(${target} PRIVATE -municode)
endfunction()

tavrel_program(print_service_exe tavrel-print-service ${CMAKE_SOURCE_DIR}/print_service/main.cpp)
tavrel_program(printer_setup_exe tavrel-printer-setup ${CMAKE_SOURCE_DIR}/printer_setup/main.cpp)
tavrel_program(launcher_exe Tavrel ${CMAKE_SOURCE_DIR}/launcher/main.cpp)

include(cmake/wine.cmake)
