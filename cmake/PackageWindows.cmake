# The Windows installer (packaging/windows/quelbo.nsi, built by makensis):
#   cmake --build --preset windows --target installer
# writes packages/quelbo-setup-<version>.exe in the build folder; `make package` copies it
# beside the Debian packages.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found: no Windows installer (scripts/install-deps installs nsis)")
  return()
endif()

set(setup ${PROJECT_BINARY_DIR}/packages/quelbo-setup-${PROJECT_VERSION}.exe)
set(script ${PROJECT_SOURCE_DIR}/packaging/windows/quelbo.nsi)
file(GLOB templates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/templates/*.png
     ${PROJECT_SOURCE_DIR}/templates_result/*.png)
add_custom_command(
  OUTPUT ${setup}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packages
  COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DPROGRAM=$<TARGET_FILE:quelbo>
          -DSOURCE=${PROJECT_SOURCE_DIR} -DOUTFILE=${setup} ${script}
  DEPENDS ${script} quelbo ${templates}
  COMMENT "Building the Windows installer quelbo-setup-${PROJECT_VERSION}.exe"
  VERBATIM)
add_custom_target(installer DEPENDS ${setup})
