# The Debian package: `cpack -G DEB` in a build (Release for one to ship)
# makes brixfall_<version>_<arch>.deb from the install component "debian",
# Debian's places for games (install/CMakeLists.txt).
if(NOT BRIXFALL_DESKTOP)
  return()
endif()

foreach(name BRIXFALL_HOMEPAGE BRIXFALL_MAINTAINER)
  get_directory_property(${name} DIRECTORY ${CMAKE_SOURCE_DIR}/install DEFINITION ${name})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brixfall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brixfall developers")
set(CPACK_PACKAGE_CONTACT ${BRIXFALL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-block puzzle game from the DOS days")
set(CPACK_PACKAGE_DESCRIPTION
    "Brixfall v1.54 is a falling-block puzzle game from the DOS days, rebuilt\n"
    "for the Linux desktop: the same game, screen for screen and tone for tone,\n"
    "in a window with sound, a gamepad if you have one, and a hall of fame\n"
    "that is never lost.\n"
    ".\n"
    "Three game modes (Classic, Hard with pieces of one, three and five\n"
    "blocks, and Bastard!, which refuses the pieces you need), a starting\n"
    "speed and level, keyboard or joystick, colour or monochrome. Each player\n"
    "keeps settings and hall of fame in a folder of their own.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BRIXFALL_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Brixfall;debian;/")
# Folders as Debian has them, whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
