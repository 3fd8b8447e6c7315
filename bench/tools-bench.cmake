# tools-bench FILE: the JPEG export, the whole-document text export and a
# merge of the file with itself.
razar_bench(tools-bench ${CMAKE_CURRENT_LIST_DIR}/tools_bench.cpp)
target_link_libraries(tools-bench PRIVATE tools)
