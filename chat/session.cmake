# The chat session: the engine on its host, the start-up order, events as
# values, the goodbye. The program's host (sockets and QTimers) is a
# library of its own so that tests run sessions on the simulated LAN.
add_library(kelvo_chat_session STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ChatSession.cpp)
target_include_directories(kelvo_chat_session PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_chat_session PUBLIC kelvo_chat_network kelvo_chat_settings kelvo_net)

add_library(kelvo_chat_host STATIC ${CMAKE_CURRENT_LIST_DIR}/EngineHost.cpp)
target_include_directories(kelvo_chat_host PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_chat_host PUBLIC kelvo_chat_session kelvo_platform_net Qt6::Core)
