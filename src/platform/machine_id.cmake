add_library(quelbo_machine_id STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/machine_id.cpp)
target_link_libraries(quelbo_machine_id PUBLIC quelbo_common PRIVATE project_warnings)
quelbo_public_headers(quelbo_machine_id platform/machine_id.hpp)
