kelvo_add_test(test_net_engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/datagram_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/peer_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dispatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/delivery_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/amplification_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/presence_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/topics_test.cpp
  LIBS kelvo_sim)
