# The browser build (Emscripten). The tools that make generated sources run on
# the build machine, so they come from a build of this project for it.
include(ExternalProject)

set(BRIXFALL_HOST_BUILD_DIR ${CMAKE_BINARY_DIR}/host CACHE PATH "Build of the build machine's tools")
ExternalProject_Add(brixfall_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${BRIXFALL_HOST_BUILD_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBRIXFALL_DESKTOP=OFF -DBRIXFALL_TESTS=OFF -DBRIXFALL_BENCHMARKS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target make_font_tables make_icon
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${BRIXFALL_HOST_BUILD_DIR}/src/console/make_font_tables
                   ${BRIXFALL_HOST_BUILD_DIR}/tools/make_icon)
add_executable(make_font_tables IMPORTED)
set_target_properties(make_font_tables PROPERTIES
  IMPORTED_LOCATION ${BRIXFALL_HOST_BUILD_DIR}/src/console/make_font_tables)
# The web app's icons are drawn by the same tool as the desktop's.
add_executable(make_icon IMPORTED)
set_target_properties(make_icon PROPERTIES IMPORTED_LOCATION ${BRIXFALL_HOST_BUILD_DIR}/tools/make_icon)

# The site holds the program twice. The usual build runs it in a Web Worker
# of its own, where a wait is a real wait on shared memory; every object is
# then built for shared memory. A page that is not isolated from other sites
# has no shared memory, so the site also holds a build that runs on the
# page's main thread and yields to the browser at each wait (Asyncify); this
# build tree makes it when BRIXFALL_WEB_THREADS is OFF.
option(BRIXFALL_WEB_THREADS "Build the program to run in a Web Worker (shared memory)" ON)

# The game throws to end a run, so C++ exceptions are on everywhere.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
if(BRIXFALL_WEB_THREADS)
  add_compile_options(-pthread)
  add_link_options(-pthread)
endif()
