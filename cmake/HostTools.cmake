# The tools that make generated sources run on the build machine, so a build
# for another machine (the browser, Windows) takes them from a build of this
# project for the build machine, in BRIXFALL_HOST_BUILD_DIR.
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
# The icons are drawn by the same tool everywhere.
add_executable(make_icon IMPORTED)
set_target_properties(make_icon PROPERTIES IMPORTED_LOCATION ${BRIXFALL_HOST_BUILD_DIR}/tools/make_icon)

