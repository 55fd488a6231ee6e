# Only the device layer may know the platform: no SDL header outside
# src/console/ and the tests of its desktop backend.
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/tools/*.cpp
     ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/benchmarks/*.cpp)
set(offenders)
foreach(file IN LISTS sources)
  if(file MATCHES "/src/console/" OR file MATCHES "/tests/desktop/")
    continue()
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]SDL")
  if(lines)
    list(APPEND offenders ${file})
  endif()
endforeach()
if(offenders)
  message(FATAL_ERROR "SDL headers outside src/console/: ${offenders}")
endif()
