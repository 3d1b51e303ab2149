# The rich-text control's content buffer: decoding, encoding, loading.
kelvo_add_fuzzer(content_codec SOURCES ${CMAKE_CURRENT_LIST_DIR}/content_codec_fuzz.cpp LIBS kelvo_richtext)
