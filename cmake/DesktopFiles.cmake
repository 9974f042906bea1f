# What a desktop needs to list and show the program: its desktop entry (application menu) and
# AppStream metainfo (software centres), both named by ORVANE_APP_ID; and the documentation.
# Include after every orvane_install_program(): the metainfo lists the installed programs.
get_property(programs GLOBAL PROPERTY ORVANE_PROGRAMS)
set(ORVANE_PROVIDES)
foreach(program IN LISTS programs)
  string(APPEND ORVANE_PROVIDES "    <binary>${program}</binary>\n")
endforeach()
string(STRIP "${ORVANE_PROVIDES}" ORVANE_PROVIDES)
set(ORVANE_PROVIDES "    ${ORVANE_PROVIDES}")

configure_file(data/orvane.desktop.in ${PROJECT_BINARY_DIR}/data/${ORVANE_APP_ID}.desktop @ONLY)
configure_file(data/orvane.metainfo.xml.in ${PROJECT_BINARY_DIR}/data/${ORVANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/${ORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/data/${ORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian's place for a package's documents: share/doc/PACKAGE, whatever the project's name.
set(ORVANE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/orvane)
install(FILES README.md DESTINATION ${ORVANE_DOCDIR})
# The manual's nightly backup and check as systemd units to copy.
install(FILES data/systemd/orvane-backup.service data/systemd/orvane-backup.timer data/systemd/orvane-check.service
              data/systemd/orvane-check.timer
        DESTINATION ${ORVANE_DOCDIR}/examples/systemd)
# The licence text, as Debian's copyright file (without one the package has no copyright
# file: lintian's no-copyright-file).
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION ${ORVANE_DOCDIR} RENAME copyright)
endif()
