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
# Qt's X11 and offscreen plugins, loaded at run time where dpkg-shlibdeps cannot see them, come
# with libqt6gui6; nothing needs adding to what it finds.

set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up CCD video cameras over an RS-485 line")
set(CPACK_PACKAGE_DESCRIPTION
"Orvane sets up a CCD video camera that is controlled over an RS-485 line,
through a serial port and an RS-485 converter whose transmit direction
follows the port's RTS line. Pick the port and the line speed, enter the
camera's ID and change its settings on the tabs of the main window: every
change goes to the camera at once. Whole settings blocks can be written to
the camera, read back and kept in files; a log shows the bytes on the line.
Many cameras on one bus can be found, backed up, given a settings file
(checked by reading it back) and compared with one. A serial device server
on the network (RFC 2217 or raw TCP) serves as well as a local port.

The package also holds orvane-cli, the same from the command line for
scripts and remote shells, and orvane-camsim, a simulated camera on a
pseudo-terminal, to try the programs without hardware.")
# Directories the package creates get the usual permissions whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Debian keeps a package's history in share/doc/PACKAGE/changelog.gz, in its own format and
# signed by whoever made the package; its entry for this release is made here from project()'s
# version and ORVANE_RELEASE_DATE. Only package builds have a maintainer, so only they get it.
if(ORVANE_PACKAGE_MAINTAINER)
  execute_process(COMMAND date -u -R -d "${ORVANE_RELEASE_DATE}"
                  OUTPUT_VARIABLE released OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ORVANE_RELEASE_DATE is not a date: ${ORVANE_RELEASE_DATE}")
  endif()
  set(changelog ${PROJECT_BINARY_DIR}/debian/changelog)
  file(WRITE ${changelog}
       "orvane (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}.\n\n"
       " -- ${ORVANE_PACKAGE_MAINTAINER}  ${released}\n")
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9nf ${changelog} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${changelog}")
  endif()
  install(FILES ${changelog}.gz DESTINATION ${ORVANE_DOCDIR})
endif()

include(CPack)
