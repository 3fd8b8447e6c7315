# page-bench [--engine-url URL] [--out FILE] FILE FIRST LAST [FONT]:
# translated pages in grouping mode, with an engine on loopback that answers
# at once (or the web-translation service at URL); saves the result.
razar_bench(page-bench ${CMAKE_CURRENT_LIST_DIR}/page_bench.cpp)
target_link_libraries(page-bench PRIVATE layout cpp-httplib Threads::Threads)
