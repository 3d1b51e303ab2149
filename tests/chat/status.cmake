if(TARGET kelvo_chat_status)
  kelvo_add_test(test_window_state SOURCES window_state_test.cpp LIBS kelvo_chat_status)
  if(TARGET kelvo_sim)
    kelvo_add_test(test_status_modes SOURCES status_modes_test.cpp
      LIBS kelvo_chat_status kelvo_platform_desktop kelvo_sim)
  endif()
endif()
