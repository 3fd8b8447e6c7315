// The OCR language items, what they store and the data they load.
#include "ocr/ocrlanguage.h"

#include <gtest/gtest.h>

#include "core/inifile.h"
#include "core/settings.h"
#include "support/tempdir.h"

TEST(OcrLanguage, ItemsSettingsAndLanguageStrings) {
  struct Case {
    const char* Lang;
    TOcrLanguage Item;
    const char* Written;
    const char* Default;
  } cases[] = {
      {"english", TOcrLanguage::English, "english", "eng"},
      {"korean", TOcrLanguage::Korean, "korean", "kor"},
      {"kor+eng", TOcrLanguage::KoreanEnglish, "kor+eng", "kor+eng"},
      {"eng+kor", TOcrLanguage::KoreanEnglish, "kor+eng", "kor+eng"},  // the reading default
      {"English", TOcrLanguage::KoreanEnglish, "kor+eng", "kor+eng"},
      {"", TOcrLanguage::KoreanEnglish, "kor+eng", "kor+eng"},
  };
  for (const Case& c : cases) {
    const TOcrLanguage item = OcrLanguageFromSetting(c.Lang);
    EXPECT_EQ(item, c.Item) << c.Lang;
    EXPECT_STREQ(OcrLangSetting(item), c.Written) << c.Lang;
    EXPECT_EQ(OcrTessLanguage(nullptr, item), c.Default) << c.Lang;
  }
  // The user may name other trained data for an item.
  TempDir dir;
  TIniFile ini(dir.File("Config.ini"));
  ini.WriteString("OCR", "TessDataEn", "eng+equ");
  EXPECT_EQ(OcrTessLanguage(&ini, TOcrLanguage::English), "eng+equ");
  EXPECT_EQ(OcrTessLanguage(&ini, TOcrLanguage::Korean), "kor");
  EXPECT_EQ(Read(ini, cfg::OcrLang), "eng+kor");
}
