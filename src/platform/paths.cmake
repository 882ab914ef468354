add_library(quelbo_paths STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/paths.cpp)
target_link_libraries(quelbo_paths PUBLIC quelbo_common PRIVATE project_warnings)
quelbo_public_headers(quelbo_paths platform/paths.hpp)
