# The network stand-ins: UDP send and receive sockets, the host's interface
# list and the local wall clock; they implement the engine's ports.
add_library(kelvo_platform_net STATIC
  InterfaceList.cpp
  InterfaceListText.cpp
  UdpSendSocket.cpp
  UdpReceiveSocket.cpp
  LocalWallClock.cpp)
target_include_directories(kelvo_platform_net PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_platform_net PUBLIC Qt6::Core)
