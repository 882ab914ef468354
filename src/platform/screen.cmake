add_library(quelbo_screen STATIC ${CMAKE_CURRENT_LIST_DIR}/x11/screen.cpp)
target_link_libraries(quelbo_screen PUBLIC quelbo_common PRIVATE project_warnings PkgConfig::X11)
quelbo_public_headers(quelbo_screen platform/screen.hpp)
