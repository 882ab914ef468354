add_library(quelbo_file STATIC ${CMAKE_CURRENT_LIST_DIR}/file.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/file.cpp)
target_link_libraries(quelbo_file PUBLIC quelbo_common PRIVATE project_warnings)
quelbo_public_headers(quelbo_file platform/file.hpp)
