/*
 * Checks how TEngineSelection turns the checked engine and the two list indexes into a language
 * pair in the engine's own spelling, a target code with a size scale, engine settings read from a
 * TIniFile, stored engine names and the PDF font path. Every case builds a fresh selection and
 * sets CheckedEngine, SourceIndex and TargetIndex directly before querying, so no call order is
 * involved. The font test sets the process-wide program directory and clears it at its end, so
 * later tests do not resolve paths into a removed folder.
 */
#include "ui/models/engineselection.h"

#include <gtest/gtest.h>

#include "core/inifile.h"
#include "core/programdir.h"
#include "support/tempdir.h"

namespace {

struct PairCase {
  int Engine;
  int Source, Target;
  const char* WantSource;
  const char* WantTarget;
};

TEST(EngineSelection, LanguagePairTakesTheFormTheEngineNeeds) {
  // Rows 1 and 0 show the three spellings: lower-case codes, upper-case codes, and full English
  // names for the other engines, including -1, which is spelt like teDefault. Index -1 (no
  // selection) and 19 (past the table) each give an empty string for that side while the other
  // side is still filled.
  const PairCase cases[] = {
      {teGoogle, 1, 0, "en", "ko"},       {teDeepL, 1, 0, "EN", "KO"},
      {teOpenAI, 1, 0, "English", "Korean"}, {teGemini, 1, 0, "English", "Korean"},
      {teClaude, 1, 0, "English", "Korean"}, {teOllama, 1, 0, "English", "Korean"},
      {teDefault, 1, 0, "English", "Korean"}, {-1, 1, 0, "English", "Korean"},
      {teDefault, 2, 3, "Japan", "Chinese"},  {teDeepL, 17, 16, "TH", "RU"},
      // A list without a selection never indexes the table.
      {teGoogle, -1, 0, "", "ko"},            {teGoogle, 1, 19, "en", ""},
  };
  for (const PairCase& c : cases) {
    TEngineSelection s;
    s.CheckedEngine = c.Engine;
    s.SourceIndex = c.Source;
    s.TargetIndex = c.Target;
    TLanguagePair p = s.SelectedLanguage();
    EXPECT_EQ(p.Source, c.WantSource) << "engine " << c.Engine << " source " << c.Source;
    EXPECT_EQ(p.Target, c.WantTarget) << "engine " << c.Engine << " target " << c.Target;
  }
}

TEST(EngineSelection, TargetCodeAndScaleFollowTheTargetRow) {
  struct Case {
    int Target;
    const char* Code;
    double Scale;
  };
  const Case cases[] = {{0, "ko", 1.0},  {1, "en", 0.8},  {2, "ja", 1.0}, {3, "zh", 1.0},
                        {6, "ar", 0.8},  {7, "bn", 0.55}, {17, "th", 0.8}, {18, "tr", 1.0},
                        {-1, "", 1.0}};
  // Running every row under four engines shows that code and scale depend only on the target row,
  // not on how the engine spells languages; -1 gives an empty code and the neutral scale 1.0.
  for (int engine : {teDefault, teGoogle, teDeepL, teOllama}) {
    for (const Case& c : cases) {
      TEngineSelection s;
      s.CheckedEngine = engine;
      s.TargetIndex = c.Target;
      EXPECT_EQ(s.TargetLangCode(), c.Code) << c.Target;
      EXPECT_DOUBLE_EQ(s.LanguageScale(), c.Scale) << c.Target;
    }
  }
}

TEST(EngineSelection, EngineInfoWithoutSettingsGivesTheDefaults) {
  TempDir dir;
  TIniFile ini(dir.File("Config.ini"));
  struct Case {
    int Checked;
    TTranslationEngine Engine;
    const char* Server;
    const char* Model;
    bool DeepLPro;
  };
  // The INI file does not exist, so every value is a built-in default: only teDefault and teOllama
  // get a server, DeepL Pro defaults on, and -1 reports teDefault yet with an empty server.
  const Case cases[] = {
      {teDefault, teDefault, "http://127.0.0.1:5000/", "", false},
      {teGoogle, teGoogle, "", "", false},
      {teDeepL, teDeepL, "", "", true},
      {teOpenAI, teOpenAI, "", "gpt-5-nano", false},
      {teGemini, teGemini, "", "gemini-2.5-flash", false},
      {teClaude, teClaude, "", "claude-sonnet-4-20250514", false},
      {teOllama, teOllama, "http://localhost:11434", "gemma3:4b", false},
      {-1, teDefault, "", "", false},
  };
  for (const Case& c : cases) {
    TEngineSelection s;
    s.CheckedEngine = c.Checked;
    TEngineInfo info = s.GetEngineInfo(&ini);
    EXPECT_EQ(info.Engine, c.Engine) << c.Checked;
    EXPECT_EQ(info.Server, c.Server) << c.Checked;
    EXPECT_EQ(info.Model, c.Model) << c.Checked;
    EXPECT_EQ(info.APIKey, "") << c.Checked;
    EXPECT_EQ(info.DeepLPro, c.DeepLPro) << c.Checked;
    EXPECT_FALSE(info.Glossary) << c.Checked;
  }
}

TEST(EngineSelection, EngineInfoReadsKeysFromTheirOwnSections) {
  TempDir dir;
  // Engine keys are read from the section spelt Tranlation, while Glossary and DeepLPro come from
  // Translation; DeepLPro=0 overrides the default seen above.
  WriteFileText(dir.File("Config.ini"),
                "[Tranlation]\nDefaultEngine=http://10.0.0.2:6000/\nDeepLAPIKey=dk\n"
                "OpenAIAPIKey=ok\nOpenAIModel=gpt-x\nGemini=gk\nClaude=ck\nOllama=http://h:1\n"
                "OllamaModel=m\n"
                "[Translation]\nGlossary=1\nDeepLPro=0\n"
                // Keys in the look-alike section must not be taken.
                "[Translation]\nDeepLAPIKey=wrong\n");
  TIniFile ini(dir.File("Config.ini"));
  TEngineSelection s;
  s.CheckedEngine = teDefault;
  TEngineInfo d = s.GetEngineInfo(&ini);
  EXPECT_EQ(d.Server, "http://10.0.0.2:6000/");
  EXPECT_TRUE(d.Glossary);
  s.CheckedEngine = teDeepL;
  TEngineInfo l = s.GetEngineInfo(&ini);
  EXPECT_EQ(l.APIKey, "dk");
  EXPECT_FALSE(l.DeepLPro);
  // Glossary is set to 1 yet reported only for teDefault, and DeepL keeps an empty server.
  EXPECT_FALSE(l.Glossary);
  EXPECT_EQ(l.Server, "");
  s.CheckedEngine = teOpenAI;
  EXPECT_EQ(s.GetEngineInfo(&ini).APIKey, "ok");
  EXPECT_EQ(s.GetEngineInfo(&ini).Model, "gpt-x");
  s.CheckedEngine = teGemini;
  EXPECT_EQ(s.GetEngineInfo(&ini).APIKey, "gk");
  s.CheckedEngine = teClaude;
  EXPECT_EQ(s.GetEngineInfo(&ini).APIKey, "ck");
  s.CheckedEngine = teOllama;
  EXPECT_EQ(s.GetEngineInfo(&ini).Server, "http://h:1");
  EXPECT_EQ(s.GetEngineInfo(&ini).Model, "m");
  // The Ollama entry holds the server address, and no API key is reported for it.
  EXPECT_EQ(s.GetEngineInfo(&ini).APIKey, "");
}

TEST(EngineSelection, StoredEngineNamesAreExact) {
  const std::pair<const char*, int> cases[] = {
      {"Google", teGoogle}, {"DeepL Pro", teDeepL}, {"ChatGPT", teOpenAI},
      {"Gemini", teGemini}, {"Claude", teClaude},   {"Ollama", teOllama},
      {"Default", teDefault}, {"deepl pro", teDefault}, {"", teDefault}, {"google", teDefault},
  };
  // Matching is exact and case-sensitive: lower-case spellings, the empty string and unknown names
  // fall back to teDefault.
  for (auto [name, engine] : cases) EXPECT_EQ(TEngineSelection::EngineFromStoredName(name), engine) << name;
  // Every engine from 0 to EngineCount - 1 must read back from its stored name.
  for (int e = 0; e < EngineCount; ++e)
    EXPECT_EQ(TEngineSelection::EngineFromStoredName(TEngineSelection::StoredNameOf(e)), e);
  // -1 is stored under the default engine's name, so it reads back as teDefault.
  EXPECT_EQ(TEngineSelection::StoredNameOf(-1), "Default");
}

TEST(EngineSelection, FontNameLiesInTheFontsFolderBesideTheProgram) {
  TempDir dir;
  SetProgramDir(dir.Path().string());
  WriteFileText(dir.File("Config.ini"), "[General]\nPdfFont=NanumMyeongjo\n");
  TIniFile ini(dir.File("Config.ini"));
  // The path is the program directory, fonts/, the PdfFont value and .ttf; with no setting
  // NanumGothic is used.
  EXPECT_EQ(TEngineSelection::GetFontName(&ini), dir.File("fonts/NanumMyeongjo.ttf"));
  TIniFile empty(dir.File("none.ini"));
  EXPECT_EQ(TEngineSelection::GetFontName(&empty), dir.File("fonts/NanumGothic.ttf"));
  SetProgramDir("");
}

}  // namespace
