/*
 * Maps each OCR language item to the string stored for it and back, and to its Tesseract language
 * string read from the settings; Korean and English is the fallback of every mapping.
 */
#include "ocr/ocrlanguage.h"

#include "core/settings.h"

const char* OcrLangSetting(TOcrLanguage Language) {
  switch (Language) {
    case TOcrLanguage::English:
      return "english";
    case TOcrLanguage::Korean:
      return "korean";
    case TOcrLanguage::KoreanEnglish:
      break;
  }
  return "kor+eng";
}

TOcrLanguage OcrLanguageFromSetting(const std::string& Lang) {
  if (Lang == "english") return TOcrLanguage::English;
  if (Lang == "korean") return TOcrLanguage::Korean;
  // Any other stored value, an empty one included, ticks Korean and English.
  return TOcrLanguage::KoreanEnglish;
}

std::string OcrTessLanguage(const TIniFile* Ini, TOcrLanguage Language) {
  switch (Language) {
    case TOcrLanguage::English:
      return Read(Ini, cfg::TessDataEn);
    case TOcrLanguage::Korean:
      return Read(Ini, cfg::TessDataKo);
    case TOcrLanguage::KoreanEnglish:
      break;
  }
  return Read(Ini, cfg::TessDataEnKo);
}
