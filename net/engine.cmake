# kelvo_net: the protocol engine. No Qt, no sockets, no clock of its own.
add_library(kelvo_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/datagram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/users.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ukelvo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delivery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/topics.cpp)
target_include_directories(kelvo_net PUBLIC ${CMAKE_SOURCE_DIR})
set_target_properties(kelvo_net PROPERTIES AUTOMOC OFF)
