kelvo_add_test(test_chat_network SOURCES address_pick_test.cpp local_names_test.cpp LIBS kelvo_chat_network)
if(TARGET kelvo_sim)
  kelvo_add_test(test_network_startup SOURCES network_startup_test.cpp LIBS kelvo_chat_network kelvo_sim)
endif()
