if(WIN32)
  add_library(quelbo_screen STATIC ${CMAKE_CURRENT_LIST_DIR}/win32/screen.cpp)
  target_link_libraries(quelbo_screen
    PUBLIC quelbo_common
    PRIVATE project_warnings quelbo_log quelbo_win32_text gdi32 user32)
  quelbo_public_headers(quelbo_screen platform/screen.hpp)
  return()
endif()
add_library(quelbo_screen STATIC
  ${CMAKE_CURRENT_LIST_DIR}/x11/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11/window_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11/window_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11/pixel_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11/error_trap.cpp)
target_link_libraries(quelbo_screen
  PUBLIC quelbo_common
  PRIVATE project_warnings quelbo_log PkgConfig::X11 PkgConfig::XCOMPOSITE PkgConfig::XDAMAGE)
quelbo_public_headers(quelbo_screen platform/screen.hpp)
quelbo_private_headers(quelbo_screen platform/x11)
