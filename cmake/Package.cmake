# Installation layout and the two Debian packages (`make package`, CPack):
#   quelbo          the program and the template capture helper in /usr/lib/quelbo with the
#                   application's tessdata folder and the built-in engine's ocr folder
#                   (ONNX Runtime, the recognition model and its dictionary), the launcher /usr/bin/quelbo (which runs a
#                   per-user copy, see packaging/quelbo-launcher), desktop entry and icon
#   quelbo-service  the review service and the release signer in /usr/bin, a systemd unit
#                   running the service as its own system user
set(package_dir ${PROJECT_SOURCE_DIR}/packaging)

# quelbo
install(TARGETS quelbo quelbo-templatecapture RUNTIME DESTINATION lib/quelbo COMPONENT quelbo)
# The engines only ever ask for the trimmed script models, the real
# files of the build's tessdata folder; its links point into the build machine's system
# folder. The ocr folder's links are followed: the package holds the files themselves.
get_target_property(tessdata quelbo_tessdata QUELBO_FOLDER)
get_target_property(scripts quelbo_tessdata QUELBO_SCRIPTS)
foreach(script IN LISTS scripts)
  install(FILES ${tessdata}/script/${script}.traineddata DESTINATION lib/quelbo/tessdata/script COMPONENT quelbo)
endforeach()
foreach(file libonnxruntime.so.1 recognition.onnx dictionary.txt)
  file(REAL_PATH ${QUELBO_OCR_DIR}/${file} source)
  install(FILES ${source} DESTINATION lib/quelbo/ocr RENAME ${file} COMPONENT quelbo)
endforeach()
install(PROGRAMS ${package_dir}/quelbo-launcher DESTINATION bin RENAME quelbo COMPONENT quelbo)
# /usr/bin/quelbo-templatecapture: the launcher under the helper's name.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
file(CREATE_LINK quelbo ${PROJECT_BINARY_DIR}/packaging/quelbo-templatecapture SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/packaging/quelbo-templatecapture DESTINATION bin COMPONENT quelbo)
install(FILES ${package_dir}/quelbo.desktop DESTINATION share/applications COMPONENT quelbo)
install(FILES ${package_dir}/quelbo.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT quelbo)
install(FILES ${package_dir}/quelbo.png DESTINATION share/icons/hicolor/256x256/apps COMPONENT quelbo)

# quelbo-service
install(TARGETS quelbo-service quelbo-releasesign RUNTIME DESTINATION bin COMPONENT service)
install(FILES ${package_dir}/quelbo-service/quelbo-service.service DESTINATION lib/systemd/system
        COMPONENT service)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VENDOR "QUELBO")
set(CPACK_PACKAGE_CONTACT "QUELBO maintainers <maintainers@quelbo.app>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUELBO_PROJECT_URL})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quelbo service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_QUELBO_PACKAGE_NAME quelbo)
set(CPACK_DEBIAN_QUELBO_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_QUELBO_PACKAGE_DEPENDS "tesseract-ocr (>= 4), tesseract-ocr-script-latn")
# The device key lives in a Secret Service keyring; without one QUELBO runs on a key
# for the session only.
set(CPACK_DEBIAN_QUELBO_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc")
set(CPACK_COMPONENT_QUELBO_DESCRIPTION
    "Lobby companion for an online match game
Reads the nicknames in your match lobby from the game window, shows the
players' ratings and reviews from a review service, and records your matches.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME quelbo-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${package_dir}/quelbo-service/postinst ${package_dir}/quelbo-service/prerm ${package_dir}/quelbo-service/postrm)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
    "Review service for QUELBO
Stores the player reviews and matches that QUELBO installations send in signed
requests, on SQLite or PostgreSQL, and publishes signed releases. Includes
quelbo-releasesign, which makes release keys and signs releases.")

include(CPack)
