if(TARGET kelvo_net)
  kelvo_add_benchmark(dispatch SOURCES dispatch_bench.cpp LIBS kelvo_net)
endif()
