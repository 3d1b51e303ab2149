if(TARGET kelvo_net)
  kelvo_add_fuzzer(dispatch SOURCES dispatch_fuzz.cpp LIBS kelvo_net)
endif()
