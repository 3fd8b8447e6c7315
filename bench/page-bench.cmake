# page-bench FILE FIRST LAST: translated pages in grouping mode, with an
# engine on loopback that answers at once; saves the result.
razar_bench(page-bench ${CMAKE_CURRENT_LIST_DIR}/page_bench.cpp)
target_link_libraries(page-bench PRIVATE layout cpp-httplib Threads::Threads)
