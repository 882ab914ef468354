# Writes the built page into DIST: the document, the modules and style sheet under assets/,
# the font files from the npm package, and build-config.js with the build's settings.
# index.html and build-config.js take @DEFAULT_HOTKEY@ and the like from the arguments.
# Run by the quelbo_page_dist target with -DSOURCE_DIR= -DDIST= -DPROJECT_URL=
# -DDEFAULT_HOTKEY= -DVERSION=.
include("${SOURCE_DIR}/dist.cmake")

set(font_dir "${SOURCE_DIR}/node_modules/@fontsource/outfit/files")
if(NOT EXISTS "${font_dir}")
  message(FATAL_ERROR "The page's font package is missing (${font_dir}); run scripts/install-deps")
endif()

file(REMOVE_RECURSE "${DIST}")
file(MAKE_DIRECTORY "${DIST}/assets/fonts")
configure_file("${SOURCE_DIR}/index.html" "${DIST}/index.html" @ONLY)
file(COPY "${SOURCE_DIR}/style.css" DESTINATION "${DIST}/assets")
foreach(module IN LISTS QUELBO_PAGE_MODULES)
  file(COPY "${SOURCE_DIR}/src/${module}" DESTINATION "${DIST}/assets")
endforeach()
foreach(font IN LISTS QUELBO_PAGE_FONTS)
  file(COPY "${font_dir}/${font}" DESTINATION "${DIST}/assets/fonts")
endforeach()
file(COPY_FILE "${font_dir}/../LICENSE" "${DIST}/assets/fonts/LICENSE")
configure_file("${SOURCE_DIR}/src/build-config.js.in" "${DIST}/assets/build-config.js" @ONLY)
