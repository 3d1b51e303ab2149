kelvo_add_fuzzer(view SOURCES view_fuzz.cpp LIBS kelvo_view)
