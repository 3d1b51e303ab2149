kelvo_add_test(test_ini
  SOURCES ini_document_test.cpp ini_file_test.cpp ini_crash_test.cpp program_folder_test.cpp
  LIBS kelvo_platform_text)
