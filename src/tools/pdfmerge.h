// Joining the pages of PDF files into one document.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TPdf;

inline constexpr const char* MergeDoneMessage = "PDF 합치기를 정상적으로 완료하였습니다.";
// Why a merge made no document: the list is empty, or its files hold no page.
inline constexpr const char* MergeNoFilesMessage = "합칠 PDF 파일이 없습니다. PDF 파일을 추가하세요.";
inline constexpr const char* MergeNoPagesMessage = "합칠 PDF 파일에 페이지가 없어 PDF 파일을 만들지 않았습니다.";
// The merge stopped at a file that cannot be opened (damaged, protected by
// a password) or whose pages cannot be copied.
std::string MergeFailedMessage(const std::string& FileName);

// Makes PdfNew a new document and appends every page of each file, file
// after file in list order, with the pages' annotations and links.
// Progress, when set, is told each finished file (1-based) and the count.
// False, with FailedFile set and PdfNew closed, at the first file that
// cannot be opened or copied; its reason in Reason when given. A list
// without pages leaves a document of no pages, which the caller does not
// save.
bool MergePdfFiles(const std::vector<std::string>& Files, TPdf& PdfNew, std::string& FailedFile,
                   const std::function<void(int, int)>& Progress = {}, std::string* Reason = nullptr);
