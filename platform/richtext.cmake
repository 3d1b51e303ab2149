# The rich-text control of the chat view and the composer, over QTextEdit.
add_library(kelvo_platform_richtext STATIC RichTextControl.cpp RichTextControl.h)
target_include_directories(kelvo_platform_richtext PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo_platform_richtext PUBLIC kelvo_platform_text Qt6::Widgets)
