# brastovel_add_art(TARGET RESOURCE NAME...): renders assets/NAME.svg at build
# time into NAME.png and NAME@2x.png and adds both to TARGET as the resource
# RESOURCE under :/assets/. QIcon and QPixmap pick the @2x file on screens
# scaled by two, so the art stays sharp there without rendering SVG at run time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

function(brastovel_add_art target resource)
  set(folder ${CMAKE_BINARY_DIR}/assets)
  set(pngs "")
  foreach(name IN LISTS ARGN)
    set(svg ${CMAKE_SOURCE_DIR}/assets/${name}.svg)
    add_custom_command(OUTPUT ${folder}/${name}.png ${folder}/${name}@2x.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${RSVG_CONVERT} --zoom 1 --output ${folder}/${name}.png ${svg}
      COMMAND ${RSVG_CONVERT} --zoom 2 --output ${folder}/${name}@2x.png ${svg}
      DEPENDS ${svg}
      COMMENT "Rendering ${name}.svg at 1x and 2x"
      VERBATIM)
    list(APPEND pngs ${folder}/${name}.png ${folder}/${name}@2x.png)
  endforeach()
  qt_add_resources(${target} ${resource}
    PREFIX /
    BASE ${CMAKE_BINARY_DIR}
    FILES ${pngs})
endfunction()
