# The Windows build (scripts/windows.sh cross-builds it with cmake/mingw-w64-x86_64.cmake):
# the window starts without a console; orvane-cli is a console program.
set_target_properties(orvane PROPERTIES WIN32_EXECUTABLE ON)
# The C++ runtime is linked in, so the programs need only Qt's DLLs and Qt's own runtime
# beside them.
target_link_options(orvane PRIVATE -static-libgcc -static-libstdc++)
target_link_options(orvane-cli PRIVATE -static-libgcc -static-libstdc++)

# The program's icon, as Explorer, the Start menu and the installer show it: the PNG sizes
# Icons.cmake renders, in one .ico (icoutils' icotool), built into orvane.exe.
find_program(ICOTOOL_EXECUTABLE icotool REQUIRED)
set(ORVANE_ICO ${PROJECT_BINARY_DIR}/orvane.ico)
set(ico_pngs)
foreach(size 16 24 32 48 256)
  list(APPEND ico_pngs ${PROJECT_BINARY_DIR}/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${ORVANE_ICO}
  COMMAND ${ICOTOOL_EXECUTABLE} -c -o ${ORVANE_ICO} ${ico_pngs}
  DEPENDS ${ico_pngs}
  COMMENT "Windows icon"
  VERBATIM)
add_custom_target(orvane_ico DEPENDS ${ORVANE_ICO})
file(WRITE ${PROJECT_BINARY_DIR}/orvane.rc "1 ICON \"${ORVANE_ICO}\"\n")
set_source_files_properties(${PROJECT_BINARY_DIR}/orvane.rc PROPERTIES OBJECT_DEPENDS ${ORVANE_ICO})
target_sources(orvane PRIVATE ${PROJECT_BINARY_DIR}/orvane.rc)
add_dependencies(orvane orvane_ico)

# The Windows tests (scripts/windows-tests.sh runs them under Wine).
option(ORVANE_WINDOWS_TESTS "Build the core tests for Windows" ON)
if(ORVANE_WINDOWS_TESTS)
  add_subdirectory(tests/windows)
endif()
