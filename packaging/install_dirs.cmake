# The install's folders under the prefix, as Debian lays out a game: the game in games/, its
# images in share/games/voidrun/, the list server in sbin/. The game is built knowing its data
# folder, relative to its own folder (so an install works under any prefix and DESTDIR) unless
# given as an absolute path.
include(GNUInstallDirs)

set(VOIDRUN_INSTALL_GAMESDIR "games" CACHE STRING "Folder under the prefix for the game")
set(VOIDRUN_INSTALL_DATADIR "share/games/voidrun" CACHE STRING
  "Folder under the prefix for the game's images")
set(VOIDRUN_INSTALL_UNITDIR "lib/systemd/system" CACHE STRING
  "Folder for the list server's systemd unit (under the prefix unless absolute)")

if(IS_ABSOLUTE "${VOIDRUN_INSTALL_DATADIR}")
  set(VOIDRUN_DATA_FOLDER "${VOIDRUN_INSTALL_DATADIR}")
elseif(IS_ABSOLUTE "${VOIDRUN_INSTALL_GAMESDIR}")
  set(VOIDRUN_DATA_FOLDER "${CMAKE_INSTALL_PREFIX}/${VOIDRUN_INSTALL_DATADIR}")
else()
  file(RELATIVE_PATH VOIDRUN_DATA_FOLDER /prefix/${VOIDRUN_INSTALL_GAMESDIR}
    /prefix/${VOIDRUN_INSTALL_DATADIR})
endif()
