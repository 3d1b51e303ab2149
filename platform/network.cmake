# The network stand-ins: UDP send and receive sockets, the host's interface
# list, and the host that runs the engine on the Qt event loop.
add_library(kelvo_platform_net STATIC
  InterfaceList.cpp
  UdpSendSocket.cpp
  UdpReceiveSocket.cpp
  LocalWallClock.cpp
  EngineHost.cpp)
target_include_directories(kelvo_platform_net PUBLIC ${CMAKE_SOURCE_DIR})
# EngineHost drives the engine (kelvo_net, defined later in the tree).
target_link_libraries(kelvo_platform_net PUBLIC kelvo_usock Qt6::Core
  $<TARGET_NAME_IF_EXISTS:kelvo_net>)
