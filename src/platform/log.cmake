add_library(quelbo_log STATIC ${CMAKE_CURRENT_LIST_DIR}/log.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/log.cpp)
target_link_libraries(quelbo_log PUBLIC fmt::fmt Threads::Threads PRIVATE project_warnings)
quelbo_public_headers(quelbo_log platform/log.hpp)
quelbo_private_headers(quelbo_log platform/native/log.hpp)
