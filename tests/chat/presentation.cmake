# The presentation of events, the console and its commands, sounds and time
# texts, against a recording screen and player (no window).
set(_presentation_tests
  event_presenter_test.cpp
  sound_notifier_test.cpp
  time_texts_test.cpp)
set(_presentation_libs kelvo_chat_presentation)
if(TARGET kelvo_sim)
  list(APPEND _presentation_tests presentation_on_lan_test.cpp console_commands_test.cpp)
  list(APPEND _presentation_libs kelvo_sim)
endif()
kelvo_add_test(test_chat_presentation SOURCES ${_presentation_tests} LIBS ${_presentation_libs})
# The console's help is checked with the shipped language files.
target_compile_definitions(test_chat_presentation PRIVATE KELVO_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
