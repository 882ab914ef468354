add_library(quelbo_http STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/http.cpp)
target_link_libraries(quelbo_http PUBLIC quelbo_common PRIVATE project_warnings PkgConfig::CURL)
quelbo_public_headers(quelbo_http platform/http.hpp)
target_compile_definitions(quelbo_http PRIVATE QUELBO_VERSION="${PROJECT_VERSION}")
