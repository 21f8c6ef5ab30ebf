# The product icon's PNGs, rendered from the one drawing at build time: for
# the icon theme (installed) and the window icon (a resource of common/ui).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(BRASTOVEL_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/${BRASTOVEL_APP_ID}.svg)
set(BRASTOVEL_ICON_DIR ${CMAKE_BINARY_DIR}/packaging/icons)
set(BRASTOVEL_ICON_SIZES 16 24 32 48 64 128 256)
set(BRASTOVEL_ICON_PNGS "")
foreach(size IN LISTS BRASTOVEL_ICON_SIZES)
  set(png ${BRASTOVEL_ICON_DIR}/hicolor/${size}x${size}/apps/${BRASTOVEL_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRASTOVEL_ICON_DIR}/hicolor/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${BRASTOVEL_ICON_SVG}
    DEPENDS ${BRASTOVEL_ICON_SVG}
    COMMENT "Rendering the ${size} px product icon"
    VERBATIM)
  list(APPEND BRASTOVEL_ICON_PNGS ${png})
endforeach()
add_custom_target(product_icons DEPENDS ${BRASTOVEL_ICON_PNGS})
