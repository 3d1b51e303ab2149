# The desktop session: running programs, autostart, the screen saver.
add_library(kelvo_platform_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AutoStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunningPrograms.cpp)
target_include_directories(kelvo_platform_desktop PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_platform_desktop PUBLIC kelvo_platform_text)
set_target_properties(kelvo_platform_desktop PROPERTIES AUTOMOC OFF)

find_package(Qt6 REQUIRED COMPONENTS DBus)
add_library(kelvo_platform_screensaver STATIC ${CMAKE_CURRENT_LIST_DIR}/ScreenSaverWatch.cpp)
target_include_directories(kelvo_platform_screensaver PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_platform_screensaver PUBLIC Qt6::Core Qt6::DBus)
