# Finds the console fonts the code page 437 glyph tables are made from.
#
# Debian and Ubuntu install them with console-data; Fedora, Arch and most
# others with kbd, under other names, in other forms and other folders.
# -DBRIXFALL_FONT_DIR=FOLDER searches that folder alone (under either names).
#
# Sets BRIXFALL_FONT_default8x16, BRIXFALL_FONT_cp857_8x8,
# BRIXFALL_FONT_LatArCyrHeb_08 and BRIXFALL_FONT_alt_8x8; stops the
# configuration, naming every name and folder tried, when one is missing.

# console-data's folder, then kbd's: Arch and others, Fedora, older systems.
set(BRIXFALL_FONT_SYSTEM_DIRS
    /usr/share/consolefonts
    /usr/share/kbd/consolefonts
    /usr/lib/kbd/consolefonts
    /lib/kbd/consolefonts)

# One font a role: its variable, then its file names (console-data's, then kbd's).
set(BRIXFALL_FONT_ROLES default8x16 cp857_8x8 LatArCyrHeb_08 alt_8x8)
set(BRIXFALL_FONT_NAMES_default8x16 default8x16.psf.gz default8x16.psfu.gz default8x16.psf default8x16.psfu)
set(BRIXFALL_FONT_NAMES_cp857_8x8 cp857-8x8.psf.gz cp857.08.gz cp857-8x8.psf cp857.08)
set(BRIXFALL_FONT_NAMES_LatArCyrHeb_08 LatArCyrHeb-08.psf.gz LatArCyrHeb-08.psfu.gz LatArCyrHeb-08.psf
    LatArCyrHeb-08.psfu)
set(BRIXFALL_FONT_NAMES_alt_8x8 alt-8x8.psf.gz alt-8x8.gz alt-8x8.psf alt-8x8)

# ROOT (for tests) is put before each system folder; the given folder is taken as it is.
function(brixfall_find_console_fonts)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "ROOT" "")
  if(BRIXFALL_FONT_DIR)
    set(dirs ${BRIXFALL_FONT_DIR})
  else()
    set(dirs)
    foreach(dir IN LISTS BRIXFALL_FONT_SYSTEM_DIRS)
      list(APPEND dirs ${arg_ROOT}${dir})
    endforeach()
  endif()
  set(missing)
  foreach(role IN LISTS BRIXFALL_FONT_ROLES)
    set(found "")
    foreach(dir IN LISTS dirs)
      foreach(name IN LISTS BRIXFALL_FONT_NAMES_${role})
        if(NOT found AND EXISTS ${dir}/${name} AND NOT IS_DIRECTORY ${dir}/${name})
          set(found ${dir}/${name})
        endif()
      endforeach()
    endforeach()
    if(NOT found)
      list(JOIN BRIXFALL_FONT_NAMES_${role} " or " names)
      string(APPEND missing "\n  ${names}")
    endif()
    set(BRIXFALL_FONT_${role} ${found} PARENT_SCOPE)
  endforeach()
  if(missing)
    list(JOIN dirs "\n  " folders)
    message(FATAL_ERROR
      "The code page 437 console fonts were not found. Missing:${missing}\n"
      "Looked in:\n  ${folders}\n"
      "Install console-data (Debian, Ubuntu) or kbd (Fedora, Arch; tools/install-dependencies.sh does either), "
      "or give the folder that holds them with -DBRIXFALL_FONT_DIR=FOLDER.")
  endif()
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(BRIXFALL_FONT_DIR "" CACHE PATH "Folder of the console fonts (default: the folders of console-data and kbd)")
  brixfall_find_console_fonts()
  message(STATUS "Console fonts: ${BRIXFALL_FONT_default8x16} ${BRIXFALL_FONT_cp857_8x8} "
                 "${BRIXFALL_FONT_LatArCyrHeb_08} ${BRIXFALL_FONT_alt_8x8}")
endif()
