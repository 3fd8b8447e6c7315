razar_bench(view-bench ${CMAKE_CURRENT_LIST_DIR}/view_bench.cpp)
target_link_libraries(view-bench PRIVATE ui)
