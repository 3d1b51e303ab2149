if(TARGET kelvo_sim)
  kelvo_add_test(test_chat_compose
    SOURCES send_operations_test.cpp sent_history_test.cpp
    LIBS kelvo_chat_compose kelvo_chat_userlist kelvo_sim)
endif()
