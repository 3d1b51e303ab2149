kelvo_add_test(test_platform_network
  SOURCES interface_list_test.cpp udp_socket_test.cpp
  LIBS kelvo_platform_net)
