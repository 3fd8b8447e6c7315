// The OCR language choice: the three items of the "OCR 언어" menu, what
// each stores under "OCR", "Lang", and the Tesseract language string each
// stands for.
#pragma once

#include <string>

class TIniFile;

enum class TOcrLanguage { English, Korean, KoreanEnglish };

// The value written to "Lang": "english", "korean" or "kor+eng".
const char* OcrLangSetting(TOcrLanguage Language);
// The item a stored "Lang" ticks: "english" and "korean" their items,
// anything else (also the reading default "eng+kor") Korean and English.
TOcrLanguage OcrLanguageFromSetting(const std::string& Lang);
// The Tesseract language string of an item: the settings "TessDataEn",
// "TessDataKo" or "TessDataEnKo" of section "OCR" (defaults "eng", "kor",
// "kor+eng"); Ini may be null.
std::string OcrTessLanguage(const TIniFile* Ini, TOcrLanguage Language);
