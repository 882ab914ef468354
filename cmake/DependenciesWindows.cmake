# The libraries of the Windows build: scripts/build-windows-deps builds them from Debian's
# source packages into prefixes the toolchain file puts on the search path; zlib is the
# toolchain's own. They get the target names the Linux build uses, so the libraries link
# alike on both systems.
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)

# nlohmann-json is header-only: Debian's headers, through a folder of their own (the
# machine's /usr/include must not be on the mingw include path).
set(json_stage ${PROJECT_BINARY_DIR}/third-party/nlohmann-json)
file(MAKE_DIRECTORY ${json_stage})
file(CREATE_LINK /usr/include/nlohmann ${json_stage}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${json_stage})

# quelbo_windows_library(<target> <library file name> <header> [DEFINES ...] [LINKS ...])
function(quelbo_windows_library target library header)
  cmake_parse_arguments(ARG "" "" "DEFINES;LINKS" ${ARGN})
  find_library(${target}_LIBRARY NAMES ${library} REQUIRED)
  find_path(${target}_INCLUDE NAMES ${header} REQUIRED)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${${target}_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${${target}_INCLUDE}
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${ARG_LINKS}")
endfunction()

quelbo_windows_library(PkgConfig::SODIUM libsodium.a sodium.h DEFINES SODIUM_STATIC)
quelbo_windows_library(PkgConfig::UTF8PROC libutf8proc.a utf8proc.h DEFINES UTF8PROC_STATIC)
quelbo_windows_library(ZLIB::ZLIB libz.a zlib.h)
quelbo_windows_library(PkgConfig::PNG libpng.a png.h LINKS ZLIB::ZLIB)

# cpp-httplib is header-only here (the source package's whole header); it speaks Winsock.
find_path(HTTPLIB_INCLUDE NAMES httplib.h REQUIRED)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::HTTPLIB PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${HTTPLIB_INCLUDE}
  INTERFACE_LINK_LIBRARIES ws2_32)

# The review service of the Linux build, which the Windows client tests talk to.
set(QUELBO_NATIVE_SERVICE ${PROJECT_SOURCE_DIR}/build/default/service/quelbo-service CACHE FILEPATH
    "quelbo-service built for this machine (the default preset)")
# The lobby simulator of the Linux build, which draws the scenes the Windows stand-ins show.
set(QUELBO_NATIVE_LOBBY_SIM ${PROJECT_SOURCE_DIR}/build/default/tools/lobbysim/quelbo-lobby-sim CACHE FILEPATH
    "quelbo-lobby-sim built for this machine (the default preset)")
