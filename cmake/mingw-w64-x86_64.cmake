# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads
# variant, whose libstdc++ has std::thread). SDL2 comes from the cache that
# tools/build-windows-sdl2.sh fills: BRIXFALL_WINDOWS_SDL2 names its folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(DEFINED BRIXFALL_WINDOWS_SDL2)
  list(APPEND CMAKE_FIND_ROOT_PATH ${BRIXFALL_WINDOWS_SDL2})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
