# The application icon: data/orvane.svg, installed as the theme's scalable icon and rendered
# at build time into the usual hicolor PNG sizes, which are installed beside it and built into
# the program (the resource "appicon" of TARGET, under :/appicon/SIZE.png) for its windows.
#
#   orvane_app_icon(TARGET)
find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert)
if(NOT RSVG_CONVERT_EXECUTABLE)
  message(FATAL_ERROR "The application icon needs rsvg-convert: apt-get install librsvg2-bin "
                      "(scripts/deps.sh installs it)")
endif()

set(ORVANE_ICON_SIZES 16 22 24 32 48 64 128 256)
# The sizes the program carries for its own windows. Every size given to a window is decoded
# and sent to the X server at start-up (a 256 pixel one alone is half a megabyte of it); the
# large pictures of task switchers and launchers come from the installed theme icon.
set(ORVANE_WINDOW_ICON_SIZES 16 22 24 32 48 64 128)

function(orvane_app_icon target)
  set(svg ${PROJECT_SOURCE_DIR}/data/orvane.svg)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  set(pngs)
  set(theme_pngs)
  foreach(size IN LISTS ORVANE_ICON_SIZES)
    set(png ${PROJECT_BINARY_DIR}/icons/${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons
      COMMAND ${RSVG_CONVERT_EXECUTABLE} --width ${size} --height ${size} --output ${png} ${svg}
      DEPENDS ${svg}
      COMMENT "Icon ${size}x${size}"
      VERBATIM)
    list(APPEND theme_pngs ${png})
    if(size IN_LIST ORVANE_WINDOW_ICON_SIZES)
      list(APPEND pngs ${png})
    endif()
    install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps RENAME ${ORVANE_APP_ID}.png)
  endforeach()
  install(FILES ${svg} DESTINATION ${icons}/scalable/apps RENAME ${ORVANE_APP_ID}.svg)
  # The theme's sizes are installed, so they are built with everything else.
  add_custom_target(${target}_theme_icons ALL DEPENDS ${theme_pngs})
  qt_add_resources(${target} appicon PREFIX /appicon BASE ${PROJECT_BINARY_DIR}/icons FILES ${pngs})
endfunction()

# The tool bar's own pictures: SVG sources (src/app/ui/icons/NAME.svg) rendered at build time
# at 16 and 32 pixels (the tool bar's size, and twice it for a screen scaled by two), built
# into TARGET as :/icons/NAME-SIZE.png. The program then needs no SVG renderer at run time.
#
#   orvane_tool_icons(TARGET NAME...)
function(orvane_tool_icons target)
  set(pngs)
  foreach(name IN LISTS ARGN)
    set(svg ${CMAKE_CURRENT_SOURCE_DIR}/ui/icons/${name}.svg)
    foreach(size 16 32)
      set(png ${PROJECT_BINARY_DIR}/tool-icons/${name}-${size}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/tool-icons
        COMMAND ${RSVG_CONVERT_EXECUTABLE} --width ${size} --height ${size} --output ${png} ${svg}
        DEPENDS ${svg}
        COMMENT "Tool bar picture ${name} ${size}x${size}"
        VERBATIM)
      list(APPEND pngs ${png})
    endforeach()
  endforeach()
  qt_add_resources(${target} tool_icons PREFIX /icons BASE ${PROJECT_BINARY_DIR}/tool-icons FILES ${pngs})
endfunction()
