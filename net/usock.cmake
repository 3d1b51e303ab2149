# The interface list text: a pure formatter, no system calls. The host's
# list itself is read in platform/ (kelvo_platform_net).
add_library(kelvo_usock STATIC USock.cpp)
target_include_directories(kelvo_usock PUBLIC ${CMAKE_SOURCE_DIR})
