# The two Debian packages, voidrun (the game) and voidrun-listserver (the server and its unit),
# one per install component; scripts/package.sh builds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voidrun)
set(CPACK_PACKAGE_VENDOR "The Voidrun developers")
set(CPACK_PACKAGE_CONTACT "The Voidrun developers <voidrun@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/;/dist/")

# Install under the configured prefix with DESTDIR, so that the install scripts see the prefix
# the package will live in (the service unit names its program by full path).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
if(TARGET voidrun-listserver)
  list(APPEND CPACK_COMPONENTS_ALL listserver)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://voidrun.invalid/")
# Library dependencies are read off the programs by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME voidrun)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The game draws its texts with a font that fontconfig finds, and its accelerated engine needs
# an OpenGL driver, which SDL opens at run time (dpkg-shlibdeps cannot see either).
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-dejavu, libgl1")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "voidrun-listserver")
set(CPACK_COMPONENT_GAME_DISPLAY_NAME "Voidrun")
# Each description's first line is the package's summary.
set(CPACK_DEBIAN_GAME_DESCRIPTION
 "multiplayer 2D space combat for the Linux desktop
Every player flies one ship on a field that wraps around at its edges, fires
volleys of bullets and scores kills on a shared scoreboard. One player hosts a
game over UDP; the others join it, from the lobby or the command line.")

set(CPACK_DEBIAN_LISTSERVER_PACKAGE_NAME voidrun-listserver)
set(CPACK_DEBIAN_LISTSERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_LISTSERVER_DISPLAY_NAME "Voidrun list server")
set(CPACK_DEBIAN_LISTSERVER_DESCRIPTION
 "list server for Voidrun games
A small HTTP service that keeps the open Voidrun games, their names and their
hosts' addresses, for every lobby of a group. It checks hosts over UDP before
it drops a game. Ships a systemd unit that is not enabled on install.")
# Installing does not start or enable the service; removing it stops it.
set(CPACK_DEBIAN_LISTSERVER_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/listserver/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/listserver/prerm
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/listserver/postrm)
set(CPACK_DEBIAN_LISTSERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
