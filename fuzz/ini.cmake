# The INI reader and writer, the comma list and the catalogue formatter.
kelvo_add_fuzzer(ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_fuzz.cpp LIBS kelvo_chat_settings)
