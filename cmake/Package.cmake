# The Debian package, made by CPack from the install tree: scripts/package.sh builds it.
# Its dependencies come from the installed binaries (dpkg-shlibdeps), its version from
# project(); the maintainer is whoever builds it (ORVANE_PACKAGE_MAINTAINER, "Name <email>").
set(ORVANE_PACKAGE_MAINTAINER "" CACHE STRING "Maintainer of the Debian package: Name <email>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORVANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its window system plugins at run time, so dpkg-shlibdeps cannot see them; without
# them the program cannot open a window. (libqt6gui6 only recommends them.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up CCD video cameras over an RS-485 line")
set(CPACK_PACKAGE_DESCRIPTION
"Orvane sets up a CCD video camera that is controlled over an RS-485 line,
through a serial port and an RS-485 converter whose transmit direction
follows the port's RTS line. Pick the port and the line speed, enter the
camera's ID and change its settings on the tabs of the main window: every
change goes to the camera at once. Whole settings blocks can be written to
the camera, read back and kept in files; a log shows the bytes on the line.

The package also holds orvane-camsim, a simulated camera on a
pseudo-terminal, to try the program without hardware.")
# Directories the package creates get the usual permissions whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
