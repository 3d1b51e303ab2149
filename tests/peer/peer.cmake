# kelvo-peer: its pieces on the simulated LAN, and three real processes in
# network namespaces (skipped unless root with ip).
if(TARGET kelvo_sim)
  kelvo_add_test(test_peer_pieces SOURCES peer_pieces_test.cpp event_output_test.cpp LIBS kelvo_peer_lib kelvo_chat_session kelvo_sim)
endif()
kelvo_add_test(test_peer_integration
  SOURCES peer_integration_test.cpp peer_process.cpp test_lan.cpp
  LIBS kelvo_peer_lib)
target_compile_definitions(test_peer_integration PRIVATE KELVO_PEER_PATH="$<TARGET_FILE:kelvo-peer>")
add_dependencies(test_peer_integration kelvo-peer)
