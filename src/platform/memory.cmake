platform_sources(sources LINUX linux/memory.cpp WIN32 win32/memory.cpp)
add_library(quelbo_memory STATIC ${sources})
target_link_libraries(quelbo_memory PRIVATE project_warnings)
quelbo_public_headers(quelbo_memory platform/memory.hpp)
