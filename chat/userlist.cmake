# The user list without its widget: order, entries with their selection,
# the rebuild coalescer, nick completion and the own-nick box.
add_library(kelvo_chat_userlist STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NickCompletion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OwnNickBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RebuildCoalescer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserListOrder.cpp)
target_include_directories(kelvo_chat_userlist PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_chat_userlist PUBLIC kelvo_chat_session kelvo_chat_settings Qt6::Core)
