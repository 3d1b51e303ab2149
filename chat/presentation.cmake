# Presentation of what the network says: event lines for the pages, the
# console and its commands, event sounds and bells, time texts. No widgets:
# the window implements ChatScreen and SoundPlayer.
add_library(kelvo_chat_presentation STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ChatConsole.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EventPresenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundNotifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeTexts.cpp)
target_include_directories(kelvo_chat_presentation PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_chat_presentation PUBLIC kelvo_chat_session kelvo_chat_settings Qt6::Core)
