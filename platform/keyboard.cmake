# Keyboard layouts through libxkbcommon over the system's XKB data, and the
# session's configured layouts (the X server's through xcb).
find_package(PkgConfig REQUIRED)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
add_library(kelvo_platform_keyboard STATIC
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardLayoutList.cpp)
target_include_directories(kelvo_platform_keyboard PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_platform_keyboard PUBLIC kelvo_platform_text PRIVATE PkgConfig::XKBCOMMON PkgConfig::XCB)
