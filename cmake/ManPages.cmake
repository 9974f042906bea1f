# Manual pages, written in scdoc's format under man/ and built with the project.
#
#   orvane_man_page(NAME SECTION)
# builds man/NAME.SECTION.scd into NAME.SECTION.gz in the build tree (with every build, so a
# broken page fails the build, not only the install) and installs it into the manual's
# section. @PROJECT_VERSION@ in a page is replaced by the project's version.
find_program(SCDOC_EXECUTABLE scdoc)
find_program(GZIP_EXECUTABLE gzip)
if(NOT SCDOC_EXECUTABLE OR NOT GZIP_EXECUTABLE)
  message(FATAL_ERROR "The manual pages need scdoc and gzip: apt-get install scdoc gzip "
                      "(scripts/deps.sh installs them)")
endif()

function(orvane_man_page name section)
  set(source ${PROJECT_SOURCE_DIR}/man/${name}.${section}.scd)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.${section})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_EXECUTABLE} -DGZIP=${GZIP_EXECUTABLE}
            -DSOURCE=${source} -DPAGE=${page} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/BuildManPage.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/BuildManPage.cmake
    COMMENT "Manual page ${name}(${section})"
    VERBATIM)
  add_custom_target(man_${name}_${section} ALL DEPENDS ${page}.gz)
  add_dependencies(orvane_installed man_${name}_${section})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
