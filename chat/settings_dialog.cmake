# The settings dialog's rules without widgets: the sound grid per mode, the
# program rules, the bells, the self-description question, the save when
# the dialog loses the activation.
add_library(kelvo_chat_dialog_rules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BellListEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelfDescriptionCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsDialogSave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundGrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusRulesEdit.cpp)
target_include_directories(kelvo_chat_dialog_rules PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_chat_dialog_rules PUBLIC kelvo_chat_settings)
set_target_properties(kelvo_chat_dialog_rules PROPERTIES AUTOMOC OFF)
