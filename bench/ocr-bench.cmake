# ocr-bench FILE FIRST LAST [LANG [OUT]]: page OCR at 96 pixels per inch (render,
# recognise on the worker path with one Tesseract thread, build the page).
razar_bench(ocr-bench ${CMAKE_CURRENT_LIST_DIR}/ocr_bench.cpp)
target_link_libraries(ocr-bench PRIVATE ocr)
