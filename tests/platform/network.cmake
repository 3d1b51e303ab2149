kelvo_add_test(test_platform_network
  SOURCES interface_list_test.cpp udp_socket_test.cpp
  LIBS kelvo_platform_net)
if(TARGET kelvo_net)
  kelvo_add_test(test_engine_host SOURCES engine_host_test.cpp LIBS kelvo_platform_net kelvo_net)
endif()
