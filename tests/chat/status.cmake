if(TARGET kelvo_sim AND TARGET kelvo_chat_status)
  kelvo_add_test(test_status_modes SOURCES status_modes_test.cpp
    LIBS kelvo_chat_status kelvo_platform_desktop kelvo_sim)
endif()
