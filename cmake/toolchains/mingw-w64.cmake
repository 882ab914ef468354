# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix thread model: the
# win32 one has no std::thread). Programs link statically, so an .exe needs only Windows'
# own DLLs, and run under Wine where this machine runs them (tests, generators).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Libraries and headers come from the toolchain's own folder and from the Windows
# dependency prefixes (scripts/build-windows-deps), never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
if(DEFINED ENV{QUELBO_WINDOWS_DEPS})
  set(QUELBO_WINDOWS_DEPS "$ENV{QUELBO_WINDOWS_DEPS}" CACHE PATH "Prefixes file of scripts/build-windows-deps")
endif()
if(QUELBO_WINDOWS_DEPS AND EXISTS "${QUELBO_WINDOWS_DEPS}/prefixes.cmake")
  include("${QUELBO_WINDOWS_DEPS}/prefixes.cmake")
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUELBO_WINDOWS_DEP_PREFIXES})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
