add_library(quelbo_launch STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/launch.cpp)
target_link_libraries(quelbo_launch PUBLIC quelbo_common PRIVATE project_warnings)
quelbo_public_headers(quelbo_launch platform/launch.hpp)
