# The main window built offscreen on the simulated LAN.
if(TARGET kelvo_ui AND TARGET kelvo_sim)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  kelvo_add_test(test_ui_window
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/settings_dialog_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/composer_keys_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/dialog_buttons_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/image_list_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/keyboard_access_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/lazy_sound_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/program_menu_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tab_marking_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_events_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_startup_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_state_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_status_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_text_test.cpp
    LIBS kelvo_ui kelvo_ui_sound kelvo_sim Qt6::Test)
  target_compile_definitions(test_ui_window PRIVATE KELVO_SOURCE_DATA="${CMAKE_SOURCE_DIR}/data"
    KELVO_PROGRAM_FOLDER="${KELVO_OUTPUT_DIR}")
  add_dependencies(test_ui_window kelvo_sound)
  target_include_directories(test_ui_window PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform ${CMAKE_SOURCE_DIR}/tests/view)

  # Pictures of the window for looking at it (not a test):
  #   QT_QPA_PLATFORM=offscreen build/bin/window_shot /tmp/shots [english.lng] [scale]
  add_executable(window_shot ${CMAKE_CURRENT_LIST_DIR}/window_shot.cpp)
  target_link_libraries(window_shot PRIVATE kelvo_ui kelvo_sim)
  target_compile_definitions(window_shot PRIVATE KELVO_SOURCE_DATA="${CMAKE_SOURCE_DIR}/data")
  target_include_directories(window_shot PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/platform)
endif()

  # The sound module against a PulseAudio server of the test's own (skipped
  # without pulseaudio and parec).
if(TARGET kelvo_sound)
  kelvo_add_test(test_sound_output
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_output_test.cpp
    LIBS kelvo_ui_sound Qt6::Core)
  target_compile_definitions(test_sound_output PRIVATE KELVO_PROGRAM_FOLDER="${KELVO_OUTPUT_DIR}")
  target_include_directories(test_sound_output PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
  add_dependencies(test_sound_output kelvo_sound)
endif()
