# The build for 64-bit Windows (cmake/mingw-w64-x86_64.cmake, ./build-windows):
# the desktop game as BRIXFALL.EXE and the headless runner, nothing else. The
# runner writes no PNG shots here (no libpng for Windows in Debian).
include(${CMAKE_CURRENT_LIST_DIR}/HostTools.cmake)
enable_language(RC)

set(BRIXFALL_TESTS OFF)
set(BRIXFALL_BENCHMARKS OFF)

# SDL2 as tools/build-windows-sdl2.sh builds it, without SDL2main: the
# programs have their own main.
if(NOT BRIXFALL_WINDOWS_SDL2 OR NOT EXISTS ${BRIXFALL_WINDOWS_SDL2}/lib/libSDL2.dll.a)
  message(FATAL_ERROR "BRIXFALL_WINDOWS_SDL2 must name the folder tools/build-windows-sdl2.sh prints")
endif()
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${BRIXFALL_WINDOWS_SDL2}/include/SDL2)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${BRIXFALL_WINDOWS_SDL2}/lib/libSDL2.dll.a)
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)

# The C++ and GCC runtimes inside the programs, so that the zip needs only
# SDL2.dll beside them; winpthread too (std::thread).
add_link_options(-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread
                 -Wl,--no-whole-archive,-Bdynamic)
# The same sources make the same programs: no link time in their headers.
add_link_options(-Wl,--no-insert-timestamp)
# Unicode wide-character API by default.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# The programs' resources (windows/), with the paths of this checkout.
foreach(name brixfall headless)
  configure_file(${CMAKE_SOURCE_DIR}/windows/${name}.rc.in ${CMAKE_BINARY_DIR}/windows/${name}.rc @ONLY)
endforeach()
