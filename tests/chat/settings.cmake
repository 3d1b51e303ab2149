kelvo_add_test(test_chat_settings
  SOURCES comma_list_test.cpp settings_values_test.cpp format_text_test.cpp message_catalogue_test.cpp
          language_files_test.cpp settings_test.cpp save_settings_test.cpp
  LIBS kelvo_chat_settings)
# The shipped language files are checked where they are kept.
target_compile_definitions(test_chat_settings PRIVATE KELVO_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
