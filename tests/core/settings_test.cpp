#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "core/globaltypes.h"
#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;


TEST(LanguageTable, RowsAndForms) {
  ASSERT_EQ(Languages.size(), 19u);
  EXPECT_STREQ(Languages[0].Name, "한국어");
  EXPECT_STREQ(Languages[1].Name, "영어");
  EXPECT_STREQ(Languages[2].English, "Japan");
  EXPECT_STREQ(Languages[18].Google, "tr");
  EXPECT_STREQ(Languages[13].English, "Malay");
  EXPECT_EQ(teOllama, 6);
  EXPECT_STREQ(EngineCaptions[teDeepL], "DeepL (무료/유료)");
}

TEST(Settings, MissingFileGivesEveryDefault) {
  TempDir dir;
  TIniFile ini(dir.File("Config.ini"));
  EXPECT_EQ(Read(ini, cfg::Engine), "Google");
  EXPECT_EQ(Read(ini, cfg::SourceLang), "영어");
  EXPECT_EQ(Read(ini, cfg::TargetLang), "한국어");
  EXPECT_EQ(Read(ini, cfg::PdfFont), "NanumGothic");
  EXPECT_EQ(Read(ini, cfg::DefaultEngine), "http://127.0.0.1:5000/");
  EXPECT_EQ(Read(ini, cfg::Ollama), "http://localhost:11434");
  EXPECT_EQ(Read(ini, cfg::OpenAIModel), "gpt-5-nano");
  EXPECT_EQ(Read(ini, cfg::OllamaModel), "gemma3:4b");
  EXPECT_TRUE(Read(ini, cfg::DeepLPro));
  EXPECT_FALSE(Read(ini, cfg::NoServer));
  EXPECT_TRUE(Read(ini, cfg::Toolbar));
  EXPECT_EQ(Read(ini, cfg::MaxPage), 20);
  EXPECT_DOUBLE_EQ(Read(ini, cfg::Confidence), 0.4);
  EXPECT_EQ(Read(ini, cfg::ResultTransparent), 170);
  EXPECT_EQ(Read(ini, cfg::LastPath, "/opt/prog/"), "/opt/prog/");
  EXPECT_FALSE(fs::exists(dir.File("Config.ini"))) << "reading must not create the file";
}

TEST(Settings, WrittenValuesReadBackAndReachTheDiskAtOnce) {
  TempDir dir;
  const std::string file = dir.File("Config.ini");
  {
    TIniFile ini(file);
    Write(ini, cfg::Engine, "Claude");
    Write(ini, cfg::Width, 1300);
    Write(ini, cfg::Table, true);
    Write(ini, cfg::RecentFile, "");
    // A second store sees the writes of the first without any flush.
    TIniFile other(file);
    EXPECT_EQ(Read(other, cfg::Engine), "Claude");
    EXPECT_EQ(Read(other, cfg::Width), 1300);
    EXPECT_TRUE(Read(other, cfg::Table));
    EXPECT_EQ(Read(other, cfg::RecentFile, "fallback"), "");
  }
  std::string text = ReadFileText(file);
  EXPECT_NE(text.find("[Tranlation]\nEngine=Claude\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Table=1\n"), std::string::npos);
  EXPECT_NE(text.find("RecentFile=\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new settings file holds API keys";
}

TEST(Settings, ValueEncodings) {
  TempDir dir;
  const std::string file = dir.File("Config.ini");
  WriteFileText(file,
           "[translation]\n"
           "  ShowSourceText = true \n"
           "ImmediateTranslate=1abc\n"
           "Glossary=\n"
           "Table=2\n"
           "[LLM]\nMaxPage=abc\n"
           "[Layout]\nConfidence=0,25\n"
           "[General]\nWidth= 77 \nHeight=12.5\nTop=-3\nLeft=99999999999\n"
           "Key=a=b\n");
  TIniFile ini(file);
  struct Case {
    const char* what;
    bool got;
    bool want;
  } bools[] = {
      {"the word true reads false", Read(ini, cfg::ShowSourceText), false},
      {"starts with 1 reads true", Read(ini, cfg::ImmediateTranslate), true},
      {"empty gives the default", ini.ReadBool("Translation", "Glossary", true), true},
      {"2 reads false", Read(ini, cfg::Table), false},
  };
  for (const Case& c : bools) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(Read(ini, cfg::MaxPage), 20);
  EXPECT_DOUBLE_EQ(Read(ini, cfg::Confidence), 0.25);
  EXPECT_EQ(Read(ini, cfg::Width), 77);
  EXPECT_EQ(Read(ini, cfg::Height), 682) << "not a whole number";
  EXPECT_EQ(Read(ini, cfg::Top), -3);
  EXPECT_EQ(Read(ini, cfg::Left), 402) << "out of range";
  EXPECT_EQ(ini.ReadString("GENERAL", "key", ""), "a=b");
  // A hand-edited confidence that is no finite number gives the default,
  // rather than a value the layout request could not carry.
  for (const char* bad : {"nan", "inf"}) {
    ini.WriteString("Layout", "Confidence", bad);
    EXPECT_DOUBLE_EQ(Read(ini, cfg::Confidence), 0.4) << bad;
  }
}

TEST(Settings, LookAlikeSectionsStayApart) {
  TempDir dir;
  const std::string file = dir.File("Config.ini");
  WriteFileText(file, "[Tranlation]\nNoServer=1\nEngine=DeepL\n");
  TIniFile ini(file);
  EXPECT_FALSE(Read(ini, cfg::NoServer)) << "NoServer lives in Translation";
  Write(ini, cfg::NoServer, true);
  EXPECT_TRUE(Read(ini, cfg::NoServer));
  EXPECT_NE(ReadFileText(file).find("[Translation]\nNoServer=1"), std::string::npos);
}

TEST(Settings, FirstDuplicateWinsAndIsTheOneWritten) {
  TempDir dir;
  const std::string file = dir.File("Config.ini");
  WriteFileText(file, "[OCR]\nLang=english\nlang=korean\n");
  TIniFile ini(file);
  EXPECT_EQ(Read(ini, cfg::OcrLang), "english");
  Write(ini, cfg::OcrLang, "kor+eng");
  EXPECT_EQ(Read(ini, cfg::OcrLang), "kor+eng");
  EXPECT_EQ(ReadFileText(file), "[OCR]\nLang=kor+eng\nlang=korean\n");
}

TEST(Settings, BomAndCommentsSurviveARewrite) {
  TempDir dir;
  const std::string file = dir.File("Config.ini");
  WriteFileText(file, "\xEF\xBB\xBF; my settings\r\n[General]\r\nFontName=Arial\r\n; keep me\r\n[OCR]\r\nLang=english\r\n");
  TIniFile ini(file);
  EXPECT_EQ(Read(ini, cfg::FontName), "Arial");
  Write(ini, cfg::FontSize, 10);
  const std::string text = ReadFileText(file);
  EXPECT_EQ(text,
            "\xEF\xBB\xBF; my settings\n[General]\nFontName=Arial\nFontSize=10\n; keep me\n[OCR]\nLang=english\n");
}

TEST(Settings, ModelsSectionKeysInFileOrder) {
  TempDir dir;
  const std::string file = dir.File("Models.ini");
  WriteFileText(file, "[Claude]\nclaude-a=\njust a line\nclaude-b=x\nCLAUDE-A=dup\n[Ollama]\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadSection("claude"), (std::vector<std::string>{"claude-a", "claude-b"}));
  EXPECT_TRUE(ini.ReadSection("Ollama").empty());
  EXPECT_TRUE(ini.ReadSection("Gemini").empty());
}

TEST(Settings, FailedWriteLeavesTheFileIntactAndReportsAnError) {
  TempDir dir;
  const std::string file = dir.File("Config.ini");
  WriteFileText(file, "[Tranlation]\nDeepLAPIKey=secret\n");
  TIniFile ini(file);
  // A directory where the temporary file would go makes the write fail
  // before anything replaces the file, as a crash during the write would.
  fs::create_directory(file + ".tmp");
  EXPECT_THROW(Write(ini, cfg::Engine, "Gemini"), IniWriteError);
  EXPECT_EQ(ReadFileText(file), "[Tranlation]\nDeepLAPIKey=secret\n");
  fs::remove(file + ".tmp");
}

TEST(Settings, UnwritableFolderIsAnErrorNotACrash) {
  TIniFile ini("/proc/razar-no-such-dir/Config.ini");
  EXPECT_EQ(Read(ini, cfg::Engine), "Google");
  EXPECT_THROW(Write(ini, cfg::Engine, "Gemini"), IniWriteError);
}

TEST(Settings, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  double v = 0;
  EXPECT_TRUE(ParseFloat("0.4", v));
  EXPECT_DOUBLE_EQ(v, 0.4);
  EXPECT_TRUE(ParseFloat("0,5", v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  EXPECT_FALSE(ParseFloat("abc", v));
  EXPECT_FALSE(ParseFloat("1,000.5", v));
  // Words a number parser knows but no setting can use, and doubled signs.
  for (const char* bad : {"nan", "NaN", "inf", "-infinity", "1e999", "+-0.5", "++1"})
    EXPECT_FALSE(ParseFloat(bad, v)) << bad;
  EXPECT_TRUE(ParseFloat("+0.5", v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  int n = 0;
  for (const char* bad : {"+-5", "++5", "+", "- 5"}) EXPECT_FALSE(ParseInt(bad, n)) << bad;
  EXPECT_TRUE(ParseInt("+5", n));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(FormatFloat(0.25), "0.25");
  if (switched) std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Settings, EndpointsAndProgramFolder) {
  TempDir dir;
  TIniFile ini(dir.File("Config.ini"));
  EXPECT_EQ(EndpointBase(&ini, cfg::EndpointClaude), "https://api.anthropic.com/");
  ini.WriteString("Endpoints", "Claude", "http://127.0.0.1:4321");
  EXPECT_EQ(EndpointBase(&ini, cfg::EndpointClaude), "http://127.0.0.1:4321/");
  EXPECT_EQ(EndpointBase(nullptr, cfg::EndpointGoogle), "https://translate.googleapis.com/");

  std::string real = ProgramDir();
  EXPECT_EQ(real.back(), '/');
  EXPECT_TRUE(fs::exists(real + "core_tests"));
  SetProgramDir(dir.Path().string());
  EXPECT_EQ(ProgramPath("Config.ini"), dir.File("Config.ini"));
  SetProgramDir("");
  EXPECT_EQ(ProgramDir(), real);
}
