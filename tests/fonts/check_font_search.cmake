# The console-font search over a table of fake font folders: console-data's
# names and folder, kbd's as Arch and Fedora install them, a folder given to
# CMake, and nothing at all.
#
#   cmake -DMODULE=cmake/ConsoleFonts.cmake -DWORK=FOLDER -P check_font_search.cmake

if(PROBE)
  # One search in a child process, since a failed one ends the script.
  include(${MODULE})
  brixfall_find_console_fonts(ROOT ${ROOT})
  foreach(role IN LISTS BRIXFALL_FONT_ROLES)
    message("${role}=${BRIXFALL_FONT_${role}}")
  endforeach()
  return()
endif()

set(console_data default8x16.psf.gz cp857-8x8.psf.gz LatArCyrHeb-08.psf.gz alt-8x8.psf.gz)
set(kbd default8x16.psfu.gz cp857.08.gz LatArCyrHeb-08.psfu.gz alt-8x8.gz)
set(failures 0)

# font_case(NAME [FILES dir/name...] [GIVEN dir] [EXPECT file...] [ERROR text...] [NOT text...])
# Paths are below the case's own root. EXPECT lists the four fonts in the
# order default8x16, cp857, LatArCyrHeb-08, alt-8x8; ERROR and NOT are texts
# the failure message must and must not hold.
function(font_case name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "GIVEN" "FILES;EXPECT;ERROR;NOT")
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(file IN LISTS arg_FILES)
    get_filename_component(dir ${root}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(WRITE ${root}/${file} "")
  endforeach()
  set(given "")
  if(DEFINED arg_GIVEN)
    set(given -DBRIXFALL_FONT_DIR=${root}/${arg_GIVEN})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROBE=1 -DMODULE=${MODULE} -DROOT=${root} ${given}
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problems "")
  if(arg_ERROR)
    if(status EQUAL 0)
      string(APPEND problems " the search succeeded;")
    endif()
    foreach(text IN LISTS arg_ERROR)
      string(FIND "${err}" "${text}" at)
      if(at EQUAL -1)
        string(APPEND problems " the message lacks '${text}';")
      endif()
    endforeach()
    foreach(text IN LISTS arg_NOT)
      string(FIND "${err}" "${text}" at)
      if(NOT at EQUAL -1)
        string(APPEND problems " the message names '${text}';")
      endif()
    endforeach()
  else()
    if(NOT status EQUAL 0)
      string(APPEND problems " the search failed;")
    endif()
    set(roles default8x16 cp857_8x8 LatArCyrHeb_08 alt_8x8)
    foreach(role expected IN ZIP_LISTS roles arg_EXPECT)
      string(FIND "${err}" "${role}=${root}/${expected}\n" at)
      if(at EQUAL -1)
        string(APPEND problems " ${role} is not ${expected};")
      endif()
    endforeach()
  endif()
  if(problems)
    message(SEND_ERROR "${name}:${problems}\n${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  else()
    message(STATUS "${name}: ok")
  endif()
endfunction()

function(in dir out)
  list(TRANSFORM ARGN PREPEND ${dir}/ OUTPUT_VARIABLE files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

in(usr/share/consolefonts debian ${console_data})
in(usr/share/kbd/consolefonts arch ${kbd})
in(usr/lib/kbd/consolefonts fedora ${kbd})
in(lib/kbd/consolefonts old_kbd ${kbd})
in(fonts given_kbd default8x16.psfu cp857.08 LatArCyrHeb-08.psfu alt-8x8)
list(SUBLIST debian 0 3 debian_without_alt)

font_case(console_data FILES ${debian} EXPECT ${debian})
font_case(kbd_as_arch FILES ${arch} EXPECT ${arch})
font_case(kbd_as_fedora FILES ${fedora} EXPECT ${fedora})
font_case(kbd_in_lib FILES ${old_kbd} EXPECT ${old_kbd})
font_case(console_data_before_kbd FILES ${fedora} ${debian} EXPECT ${debian})
font_case(given_folder_before_the_system FILES ${debian} ${given_kbd} GIVEN fonts EXPECT ${given_kbd})
font_case(given_folder_alone FILES ${debian} empty/.keep GIVEN empty
          ERROR "default8x16.psf.gz or default8x16.psfu.gz" "/empty\n" -DBRIXFALL_FONT_DIR
          NOT "/usr/share/consolefonts")
font_case(none
          ERROR "default8x16.psf.gz or default8x16.psfu.gz" "cp857-8x8.psf.gz or cp857.08.gz"
                "LatArCyrHeb-08.psf.gz or LatArCyrHeb-08.psfu.gz" "alt-8x8.psf.gz or alt-8x8.gz"
                "/usr/share/consolefonts\n" "/usr/share/kbd/consolefonts\n" "/usr/lib/kbd/consolefonts\n"
                console-data kbd -DBRIXFALL_FONT_DIR)
font_case(one_missing FILES ${debian_without_alt}
          ERROR "alt-8x8.psf.gz or alt-8x8.gz" NOT "default8x16.psf.gz or")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} font search cases failed")
endif()
