# chat.ini's schema and save operations, the message catalogue and the
# language files. Plain C++: nothing here knows the window.
add_library(kelvo_chat_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CommaList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LanguageFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowCaptions.cpp)
target_link_libraries(kelvo_chat_settings PUBLIC kelvo_platform_text)
target_include_directories(kelvo_chat_settings PUBLIC ${CMAKE_SOURCE_DIR})
