add_library(quelbo_hotkey STATIC ${CMAKE_CURRENT_LIST_DIR}/x11/hotkey.cpp)
target_link_libraries(quelbo_hotkey PUBLIC quelbo_common PRIVATE PkgConfig::X11 project_warnings)
quelbo_public_headers(quelbo_hotkey platform/hotkey.hpp)
