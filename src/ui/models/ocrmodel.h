// The plain rules of the OCR commands: the page range of a document OCR,
// the proposed file name, the texts shown while it runs, what the engine's
// end event does, how a run goes on after a page, and the rubber band of
// the region command. No widgets here.
#pragma once

#include <string>

#include "core/pagetext.h"  // TRect
#include "ui/models/translatemodel.h"

// Captions, prompts and messages of the OCR commands.
inline constexpr const char* OcrRangeCaption = "페이지 범위";
inline constexpr const char* OcrProgressTitle = "문서 OCR";
inline constexpr const char* OcrNoTextStatus = "OCR 결과 텍스트가 없습니다.";
inline constexpr const char* OcrCancelledStatus = "문서 OCR이 취소되었습니다.";
inline constexpr const char* OcrPageCancelledStatus = "OCR이 취소되었습니다.";
inline constexpr const char* OcrRegionStatus = "선택영역을 OCR 처리중입니다...";
// How a run ended, left in the status panel.
inline constexpr const char* OcrDocumentDoneStatus = "문서 OCR이 완료되었습니다.";
inline constexpr const char* OcrDocumentFailedStatus = "문서 OCR에 실패했습니다.";
inline constexpr const char* OcrFailedStatus = "OCR 작업에 실패했습니다.";
inline constexpr const char* OcrRegionDoneStatus = "선택영역 OCR 작업이 완료되었습니다.";
inline constexpr const char* OcrNoRegionMessage = "영역을 선택하지 않았습니다.\r\n마우스로 먼저 영역을 선택해 주세요!";
inline constexpr const char* OcrFontMissingMessage = "글꼴 파일을 찾을 수 없습니다.";
// The load failure box: this text, then the exception's message.
inline constexpr const char* OcrLoadFailedMessage = "OCR 엔진을 로딩하는데 실패했습니다.\r";
inline constexpr const char* OcrDataErrorMessage = "Error loading Tesseract data";
// The engine did not take a page image (it is busy, or the image cannot be
// read): the recognition does not start.
inline constexpr const char* OcrImageRefusedMessage = "OCR 엔진이 페이지 이미지를 받지 못했습니다.";
// A document OCR would discard the kept result of a document translation.
inline constexpr const char* OcrDiscardTranslationQuestion =
    "저장하지 않은 문서 번역 결과가 있습니다.\r\n문서 OCR을 시작하면 이 결과는 지워집니다. 계속할까요?";
inline constexpr const char* OcrImageFilter = "이미지 파일(*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.jpeg;*.tif";

// "OCR할 페이지 범위를 입력하세요.(1 ~ N)" and its preset "1-N".
std::string OcrRangePrompt(int PageCount);
std::string OcrRangePreset(int PageCount);
// The progress window's label: the first page of a run, then the others.
std::string OcrFirstPageCaption(int Page);
std::string OcrNextPageCaption(int Page);
// The status panel while a page is recognised, and after it was built.
std::string OcrPageStatus(int Page);
std::string OcrPageDoneStatus(int Page);

// The page range typed for a document OCR, read as for a document
// translation (ParsePageRange); a first page after the last one means that
// one page. A first page outside the document is refused when the run tries
// to show it.
TPageRange ParseOcrPageRange(const std::string& Answer, int PageCount, int CurrentPage);

// "<base>_ocr.pdf" for the document's file name.
std::string OcrDocumentName(const std::string& FileName);

// What the engine's end event does with a recognition's result.
enum class TOcrEndAction {
  NoText,      // an empty result outside a document OCR: only the status
  ShowRegion,  // the region command's result: the text in the result window
  BuildPage,   // a page is built (also without text during a document OCR)
};
// Region is true only for a recognition that the region command started;
// a rubber band left on a page plays no part.
TOcrEndAction OcrEndAction(bool TextEmpty, bool DocumentOCR, bool Region);

// How a document OCR goes on after the page BuiltPage was added.
enum class TOcrNextKind { Cancelled, NextPage, Finished };
struct TOcrNextStep {
  TOcrNextKind Kind = TOcrNextKind::Finished;
  int Page = 0;      // NextPage: the page to recognise
  int Position = 0;  // NextPage: the progress bar's position (1 for the range's first page)
};
TOcrNextStep OcrNextStep(bool Stopped, int BuiltPage, const TPageRange& Range);

// The region command's rubber band (source-view pixels), with its corners
// put in order. None: no band is pending (Selecting false or Left 0);
// TooSmall: narrower or lower than 10 pixels, ignored without a message.
enum class TOcrRegionCheck { None, TooSmall, Ok };
TOcrRegionCheck CheckOcrRegion(bool Selecting, TRect& Rect);
