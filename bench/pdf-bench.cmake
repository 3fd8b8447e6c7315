# pdf-bench FILE FIRST LAST: page loading, character lists and grouping per page.
# pdf-bench-make FILE [PAGES]: writes the 50-page text PDF it is measured on.
razar_bench(pdf-bench ${CMAKE_CURRENT_LIST_DIR}/pdf_bench.cpp)
target_link_libraries(pdf-bench PRIVATE layout)
razar_bench(pdf-bench-make ${CMAKE_CURRENT_LIST_DIR}/pdf_bench_make.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/pdffixtures.cpp)
target_include_directories(pdf-bench-make PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(pdf-bench-make PRIVATE platform)
