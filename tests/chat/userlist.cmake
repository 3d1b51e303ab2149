if(TARGET kelvo_sim)
  kelvo_add_test(test_chat_userlist
    SOURCES user_list_model_test.cpp nick_completion_test.cpp own_nick_box_test.cpp rebuild_coalescer_test.cpp
    LIBS kelvo_chat_userlist kelvo_sim)
endif()
