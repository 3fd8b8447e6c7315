find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)
if(RAZAR_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()
set(CMAKE_AUTOMOC ON)

# MuPDF ships as static archives with its third-party libraries beside them.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(HARFBUZZ_SUBSET REQUIRED IMPORTED_TARGET harfbuzz-subset)
# Text written into pages: the bidirectional order, and the system's fonts
# for the characters the chosen font lacks.
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_library(MUPDF_LIB mupdf REQUIRED)
find_library(MUPDF_THIRD_LIB mupdf-third REQUIRED)
add_library(mupdf_all INTERFACE)
target_link_libraries(mupdf_all INTERFACE ${MUPDF_LIB} ${MUPDF_THIRD_LIB}
  mujs gumbo openjp2 jbig2dec jpeg z m PkgConfig::FREETYPE PkgConfig::HARFBUZZ Threads::Threads)

pkg_check_modules(TESSERACT IMPORTED_TARGET tesseract>=5 lept)
if(NOT TESSERACT_FOUND)
  message(FATAL_ERROR "Tesseract 5 and Leptonica were not found (pkg-config tesseract lept). "
    "On Debian: apt-get install libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-kor")
endif()
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
if(RAZAR_TESTS)
  find_package(GTest REQUIRED)
endif()
# The global hot key talks to the X server directly.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
