# The INI layer over Windows-1251 files, the program's folder, and the
# backslash escapes of line-based values.
target_sources(kelvo_platform_text PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AtomicFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackslashEscapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramFolder.cpp)
