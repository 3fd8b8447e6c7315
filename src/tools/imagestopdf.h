// Image files to a PDF document, one page per image.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TPdf;

inline constexpr const char* ImageReadFailedFormat = "%s 이미지를 읽는 데 실패했습니다.";
// Why a conversion made no document: the list is empty.
inline constexpr const char* ImagesNoFilesMessage = "변환할 이미지가 없습니다. 이미지 파일을 추가하세요.";
// Format(ImageReadFailedFormat, [Name]).
std::string ImageReadFailedMessage(const std::string& Name);

struct TImagePageSize {
  double Width = 0;
  double Height = 0;
};

// The page of an image of ImageWidth x ImageHeight pixels when the images
// of the document average AverageWidth x AverageHeight pixels (pixels taken
// as points): the page has the image's aspect ratio; an image relatively
// wider than the average image gets the average width less 40, any other
// the average height less 40. No side of a page is below 1 point.
TImagePageSize ImagePageSize(double ImageWidth, double ImageHeight, double AverageWidth,
                             double AverageHeight);

// Makes Pdf a new document with one page per image file, in order: each
// image decoded, encoded as JPEG at quality 100 (transparency over white)
// and drawn over its whole page. Progress, when set, is told each page
// (1-based) and the count. With no files nothing is made and the result is
// true with no document. False, with FailedFile set to the file and Pdf
// closed, when an image cannot be read.
bool ImagesToPdf(const std::vector<std::string>& Files, TPdf& Pdf, std::string& FailedFile,
                 const std::function<void(int, int)>& Progress = {});
