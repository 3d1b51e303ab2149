# kelvo_sim: the simulated LAN that tests and benchmarks drive engines on.
add_library(kelvo_sim STATIC ${CMAKE_CURRENT_LIST_DIR}/sim_lan.cpp)
target_include_directories(kelvo_sim PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kelvo_sim PUBLIC kelvo_net)
set_target_properties(kelvo_sim PROPERTIES AUTOMOC OFF)
kelvo_add_test(test_sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_lan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_step_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulation_test.cpp LIBS kelvo_sim)
