# The browser build (Emscripten). The tools that make generated sources run on
# the build machine, so they come from a build of this project for it.
include(${CMAKE_CURRENT_LIST_DIR}/HostTools.cmake)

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
