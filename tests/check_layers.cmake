# Each folder of src/ may include only the folders its library links:
#   board -> console    store -> console    play -> board, store, console
#   screens -> store, console    app -> all of them
# Inside console/, the core (the files directly in it) includes no backend,
# and a backend (sdl/, headless/, web/) includes the core and itself, never
# another backend. The game folders may include only the core headers of
# console/. Fails naming each offending file and include.
cmake_minimum_required(VERSION 3.25)

set(layers console board store play screens app)
set(may_include_console console)
set(may_include_board board console)
set(may_include_store store console)
set(may_include_play play board store console)
set(may_include_screens screens store console)
set(may_include_app app play screens store board console)

set(offences)
foreach(folder IN LISTS layers)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/src/${folder}/*.h ${SOURCE_DIR}/src/${folder}/*.cpp)
  foreach(file IN LISTS sources)
    file(RELATIVE_PATH inside ${SOURCE_DIR}/src/${folder} ${file})
    set(backend "")
    if(folder STREQUAL "console" AND inside MATCHES "^([^/]+)/")
      set(backend ${CMAKE_MATCH_1})
    endif()
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      if(folder STREQUAL "console")
        # Spelt from src/ or from beside the file: the backend it names, if any.
        set(named "")
        if(included MATCHES "^console/([^/]+)/")
          set(named ${CMAKE_MATCH_1})
        elseif(included MATCHES "^(sdl|headless|web)/" AND backend STREQUAL "")
          set(named ${CMAKE_MATCH_1})
        endif()
        if(NOT named STREQUAL "" AND NOT named STREQUAL backend)
          file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
          list(APPEND offences "${shown}: #include \"${included}\"")
          continue()
        endif()
      endif()
      if(NOT included MATCHES "/")
        continue()  # beside the including file, in its own folder
      endif()
      string(REGEX REPLACE "/.*" "" target "${included}")
      if(NOT target IN_LIST layers)
        continue()  # not a folder of src/ (a generated header, a system one)
      endif()
      set(allowed FALSE)
      if(target IN_LIST may_include_${folder})
        set(allowed TRUE)
        if(target STREQUAL "console" AND NOT folder STREQUAL "console" AND included MATCHES "^console/.*/")
          set(allowed FALSE)  # only the core headers of the console
        endif()
      endif()
      if(NOT allowed)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        list(APPEND offences "${shown}: #include \"${included}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n  " listed)
  message(FATAL_ERROR "Includes across the layers:\n  ${listed}")
endif()
