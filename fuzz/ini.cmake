# The INI reader and writer, the comma list and the catalogue formatter.
kelvo_add_fuzzer(ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_fuzz.cpp LIBS kelvo_chat_settings)
# IniFile on disk: through links, read-only, written and read again.
kelvo_add_fuzzer(ini_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_file_fuzz.cpp LIBS kelvo_platform_text)
