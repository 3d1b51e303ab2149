# The own status and the window's state rules: status menu, activation,
# screen saver, program rules, StartHidden, exiting, desktop notices.
add_library(kelvo_chat_status STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DesktopNotice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusModes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowState.cpp)
target_include_directories(kelvo_chat_status PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_chat_status PUBLIC kelvo_chat_session)
set_target_properties(kelvo_chat_status PROPERTIES AUTOMOC OFF)
