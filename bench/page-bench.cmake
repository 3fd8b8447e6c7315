# page-bench [--engine-url URL] [--out FILE] [--like-service] [--overlaps]
# [--target CODE] FILE FIRST LAST [FONT]: translated pages in grouping mode, with an engine
# on loopback that answers at once (or the web-translation service at URL);
# saves the result.
razar_bench(page-bench ${CMAKE_CURRENT_LIST_DIR}/page_bench.cpp)
target_include_directories(page-bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(page-bench PRIVATE layout cpp-httplib nlohmann_json::nlohmann_json Threads::Threads)
