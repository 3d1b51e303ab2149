kelvo_add_test(test_usock SOURCES usock_test.cpp LIBS kelvo_usock)
