add_library(quelbo_open_url STATIC ${CMAKE_CURRENT_LIST_DIR}/open_url.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/open_url.cpp)
target_link_libraries(quelbo_open_url PUBLIC quelbo_common PRIVATE project_warnings PkgConfig::GIO)
quelbo_public_headers(quelbo_open_url platform/open_url.hpp)
quelbo_private_headers(quelbo_open_url platform/native/open_url.hpp)
