add_library(quelbo_tempfile STATIC ${CMAKE_CURRENT_LIST_DIR}/tempfile.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/tempfile.cpp)
target_link_libraries(quelbo_tempfile PUBLIC quelbo_common PRIVATE project_warnings)
quelbo_public_headers(quelbo_tempfile platform/tempfile.hpp)
quelbo_private_headers(quelbo_tempfile platform/native/tempfile.hpp)
