add_library(quelbo_process STATIC ${CMAKE_CURRENT_LIST_DIR}/process.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/process.cpp)
target_link_libraries(quelbo_process PUBLIC quelbo_common Threads::Threads PRIVATE project_warnings)
quelbo_public_headers(quelbo_process platform/process.hpp)
quelbo_private_headers(quelbo_process platform/native/process.hpp)
