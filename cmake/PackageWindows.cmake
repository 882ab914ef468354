# The Windows installer (packaging/windows/quelbo.nsi, built by makensis):
#   cmake --build --preset windows --target installer
# writes packages/quelbo-setup-<version>.exe in the build folder; `make package` copies it
# beside the Debian packages. It installs the program as quelbo.exe: the `quelbo` target
# where the Windows build has one, until then the folder probe of the installer test,
# said at configure time.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found: no Windows installer (scripts/install-deps installs nsis)")
  return()
endif()
if(TARGET quelbo)
  set(installed_program quelbo)
else()
  set(installed_program quelbo-folder-probe)
  message(STATUS "The Windows installer holds quelbo-folder-probe as quelbo.exe: the build has no quelbo target yet")
endif()

set(setup ${PROJECT_BINARY_DIR}/packages/quelbo-setup-${PROJECT_VERSION}.exe)
set(script ${PROJECT_SOURCE_DIR}/packaging/windows/quelbo.nsi)
file(GLOB templates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/templates/*.png
     ${PROJECT_SOURCE_DIR}/templates_result/*.png)
add_custom_command(
  OUTPUT ${setup}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packages
  COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DPROGRAM=$<TARGET_FILE:${installed_program}>
          -DSOURCE=${PROJECT_SOURCE_DIR} -DOUTFILE=${setup} ${script}
  DEPENDS ${script} ${installed_program} ${templates}
  COMMENT "Building the Windows installer quelbo-setup-${PROJECT_VERSION}.exe"
  VERBATIM)
add_custom_target(installer DEPENDS ${setup})
