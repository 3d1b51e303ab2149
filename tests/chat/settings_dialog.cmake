if(TARGET kelvo_chat_dialog_rules)
  kelvo_add_test(test_settings_dialog_rules SOURCES settings_dialog_rules_test.cpp LIBS kelvo_chat_dialog_rules)
endif()
