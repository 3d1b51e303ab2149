# The network start-up: address choice, local names, the start-up steps
# and the network availability watch.
add_library(kelvo_chat_network STATIC
  AddressPick.cpp
  LocalNames.cpp
  NetworkStartup.cpp
  NetworkWatch.cpp)
target_include_directories(kelvo_chat_network PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_chat_network PUBLIC kelvo_platform_text
  $<TARGET_NAME_IF_EXISTS:kelvo_net>)
