# The user list's cost for a burst of table changes (uses the simulated LAN
# of the tests, so it is built only with them).
if(TARGET kelvo_sim AND TARGET kelvo_chat_userlist)
  kelvo_add_benchmark(userlist SOURCES userlist_bench.cpp LIBS kelvo_chat_userlist kelvo_sim)
endif()
