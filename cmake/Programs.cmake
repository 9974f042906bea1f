# Programs that are installed, and the target that builds everything the install needs
# (scripts/package.sh builds only that, not the tests and benchmarks).
#
#   orvane_install_program(TARGET [RENAME NAME])
# installs TARGET's executable into bin/, as NAME if given, and lists it in the metainfo.
add_custom_target(orvane_installed)

function(orvane_install_program target)
  cmake_parse_arguments(P "" "RENAME" "" ${ARGN})
  add_dependencies(orvane_installed ${target})
  if(NOT P_RENAME)
    set_property(GLOBAL APPEND PROPERTY ORVANE_PROGRAMS ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    return()
  endif()
  # install(TARGETS) cannot rename; a renamed program is copied as a file, and stripped here
  # when the install strips (cmake --install --strip, CPack), as install(TARGETS) would.
  set_property(GLOBAL APPEND PROPERTY ORVANE_PROGRAMS ${P_RENAME})
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${P_RENAME})
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\"
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${P_RENAME}\")
      endif()")
  endif()
endfunction()
