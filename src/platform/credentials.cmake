add_library(quelbo_credentials STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/credentials.cpp)
target_link_libraries(quelbo_credentials PUBLIC quelbo_common PRIVATE project_warnings PkgConfig::SECRET)
quelbo_public_headers(quelbo_credentials platform/credentials.hpp)
