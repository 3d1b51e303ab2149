# Writing and sending: the send operations, the sent-text history.
add_library(kelvo_chat_compose STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SendOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SentHistory.cpp)
target_include_directories(kelvo_chat_compose PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_chat_compose PUBLIC kelvo_chat_session kelvo_chat_settings)
