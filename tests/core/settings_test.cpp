/*
 * Exercises the settings layer: typed cfg:: keys read and written through TIniFile, the
 * locale-independent number parsers, engine endpoints and the program folder. A store loads its
 * file when it is built. Each write then replaces the file on disk with a complete new text, under
 * a lock file beside it, so a second store opened afterwards sees the change without any flush.
 * Most tests write a file by hand in a TempDir and compare the resulting text byte for byte. That
 * pins down formatting, section placement, permissions and what happens on failure. Tests that
 * need the superuser or a particular installed locale skip themselves otherwise.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/globaltypes.h"
#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "support/numericlocale.h"
#include "support/ordinaryuser.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;


// Checks the row count and a few rows by index, so adding, removing or reordering rows in
// Languages, or renumbering the engine enum, changes these expectations.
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

// Each key reads back its built-in default when the file does not exist. LastPath has no fixed
// default; it takes the one the caller passes.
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

// A write to an empty string stores "RecentFile=" and reads back as empty, not as the fallback, so
// an empty value is kept apart from an absent key. A true boolean is written as 1, and Engine goes
// to the section Tranlation.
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

// The table shows how values are read. Section and key names match regardless of case, so
// "[translation]" and "GENERAL"/"key" are found, and blanks around a value are trimmed, so " 77 "
// reads 77. A value runs from the first '=' on, giving "a=b". A boolean is true for "1abc" but
// false for "true" and "2". Text that is no whole number, such as 12.5, "abc" or a value beyond
// int range, reads as the key's default: 682, 20 or 402 here.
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
    // WriteString stores the raw text, so rejecting a non-finite number falls to the typed reader
    // and not to the writer.
    ini.WriteString("Layout", "Confidence", bad);
    EXPECT_DOUBLE_EQ(Read(ini, cfg::Confidence), 0.4) << bad;
  }
}

// Tranlation and Translation are separate sections. NoServer is read only from Translation, and
// the write creates that section rather than touching the look-alike.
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

// With two keys that differ only in case, the first one is read and overwritten in place. The
// later line is kept as it was.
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

// A rewrite keeps the byte order mark and the comment lines but writes LF where the file had CR
// LF. The new key goes after the last key of its own section, ahead of the comment that follows
// it.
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

// ReadSection matches the section name regardless of case and returns keys in file order. It skips
// lines without '=' and drops a key equal to an earlier one regardless of case. An empty section
// and a missing section both give an empty list.
TEST(Settings, ModelsSectionKeysInFileOrder) {
  TempDir dir;
  const std::string file = dir.File("Models.ini");
  WriteFileText(file, "[Claude]\nclaude-a=\njust a line\nclaude-b=x\nCLAUDE-A=dup\n[Ollama]\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadSection("claude"), (std::vector<std::string>{"claude-a", "claude-b"}));
  EXPECT_TRUE(ini.ReadSection("Ollama").empty());
  EXPECT_TRUE(ini.ReadSection("Gemini").empty());
}

// Nothing replaces the file when the lock cannot be taken. The failed value still stays in memory,
// and the next successful write carries it along: Engine=Gemini appears in the final text next to
// the new section, which follows a blank line.
TEST(Settings, FailedWriteLeavesTheFileIntactAndReportsAnError) {
  TempDir dir;
  const std::string file = dir.File("Config.ini");
  WriteFileText(file, "[Tranlation]\nDeepLAPIKey=secret\n");
  TIniFile ini(file);
  // A folder where the writers' lock file belongs makes the write fail
  // before anything replaces the file, as a crash during the write would.
  fs::create_directory(file + ".lock");
  EXPECT_THROW(Write(ini, cfg::Engine, "Gemini"), IniWriteError);
  EXPECT_EQ(ReadFileText(file), "[Tranlation]\nDeepLAPIKey=secret\n");
  // This run still sees the value; the next write that succeeds saves it.
  EXPECT_EQ(Read(ini, cfg::Engine), "Gemini");
  fs::remove(file + ".lock");
  Write(ini, cfg::Table, true);
  EXPECT_EQ(ReadFileText(file), "[Tranlation]\nDeepLAPIKey=secret\nEngine=Gemini\n\n[Translation]\nTable=1\n");
}

// A settings file that exists but cannot be read (another user's, left by
// a run as the superuser; no read permission; a folder at its name) reads
// as empty, says so, and is never replaced by what this run holds; a write
// names the real reason.
TEST(Settings, AFileThatCannotBeReadIsSaidAndNeverReplaced) {
  // Running as the superuser, the write-only file is given to owner 65534 and a root-owned 0600
  // file becomes a third case. For any other user, the file stays theirs with mode 0200.
  const std::string settings = "[Tranlation]\nDeepLAPIKey=secret\n[Translation]\nNoServer=1\n";
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* Name;
    bool Folder;
    uid_t Owner;  // of the file
    mode_t Mode;
    const char* Reason;  // what a write says
  };
  std::vector<Case> cases = {
      {"no read permission", false, root ? 65534 : ::geteuid(), 0200, "읽을 권한이 없습니다"},
      {"a folder at the name", true, 0, 0, "일반 파일이 아닙니다"},
  };
  if (root) cases.push_back({"the superuser's private file", false, 0, 0600, "읽을 권한이 없습니다"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    // The folder is made 0777 so that the file inside can still be reached within the
    // TOrdinaryUser scope below.
    fs::permissions(dir.Path(), fs::perms::all);
    const std::string file = dir.File("Config.ini");
    if (c.Folder) {
      fs::create_directory(file);
    } else {
      WriteFileText(file, settings);
      ASSERT_EQ(::chown(file.c_str(), c.Owner, static_cast<gid_t>(-1)), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.Mode), 0);
    }
    {
      TOrdinaryUser user;
      TIniFile ini(file);
      // The error must begin with the fixed message, the path and an opening parenthesis; rfind at
      // position 0 tests only that prefix. The reason text that follows is checked through the
      // write error instead.
      EXPECT_EQ(ini.ReadError().rfind("설정 파일을 읽을 수 없습니다: " + file + " (", 0), 0u) << ini.ReadError();
      EXPECT_FALSE(Read(ini, cfg::NoServer));
      std::string error;
      // TryWrite reports failure through the out string rather than throwing, and that text must
      // name the reason belonging to this case.
      EXPECT_FALSE(TryWrite(ini, cfg::Width, 800, &error));
      EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
    // After the scope, the file must hold its original text and owner, showing that the failed
    // write did not replace it.
    if (!c.Folder) {
      EXPECT_EQ(ReadFileText(file), settings);
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.Owner);
    }
  }
  // A file that can be read says nothing.
  TempDir dir;
  WriteFileText(dir.File("Config.ini"), settings);
  // Only a file that exists but cannot be read sets ReadError. A readable file and a missing file
  // both leave it empty.
  EXPECT_EQ(TIniFile(dir.File("Config.ini")).ReadError(), "");
  EXPECT_EQ(TIniFile(dir.File("missing.ini")).ReadError(), "");
}

// A run as the superuser over a user's program folder leaves the settings
// file, and the writers' lock beside it, the user's: the user's next run
// reads and writes them as before.
TEST(Settings, ARunAsTheSuperuserLeavesTheUsersFilesTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser writes another user's file";
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms::all);
  const std::string file = dir.File("Config.ini");
  WriteFileText(file, "[Tranlation]\nDeepLAPIKey=secret\n");
  // Owner and group are both set to 65534. After the root write, the file and the .lock beside it
  // must still carry them, which is what lets the user's store below read and write again.
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  TIniFile asRoot(file);
  Write(asRoot, cfg::Width, 800);
  for (const std::string& f : {file, file + ".lock"}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_uid, 65534u) << f;
    EXPECT_EQ(st.st_gid, 65534u) << f;
  }
  TOrdinaryUser user;
  TIniFile asUser(file);
  EXPECT_EQ(asUser.ReadError(), "");
  EXPECT_EQ(Read(asUser, cfg::DeepLAPIKey), "secret");
  EXPECT_EQ(Read(asUser, cfg::Width), 800);
  std::string error;
  EXPECT_TRUE(TryWrite(asUser, cfg::Height, 600, &error)) << error;
}

TEST(Settings, UnwritableFolderIsAnErrorNotACrash) {
  // No folder can be made under this /proc path. Reads fall back to defaults, and Write throws
  // IniWriteError instead of failing silently.
  TIniFile ini("/proc/razar-no-such-dir/Config.ini");
  EXPECT_EQ(Read(ini, cfg::Engine), "Google");
  EXPECT_THROW(Write(ini, cfg::Engine, "Gemini"), IniWriteError);
}

// What a single write does to the file it finds, whatever stands there.
TEST(Settings, WriteFindsTheFileAsItIsOnDisk) {
  // The store reads `before` when it is built, and setUp changes the disk after that. Each case
  // therefore shows that a write puts its key into whatever text is on disk at write time, not
  // into the text read earlier, and that a removed file is recreated from what the store holds.
  const std::string before = "[Tranlation]\nEngine=Google\n";
  struct Case {
    const char* what;
    // Prepares the folder around "Config.ini" (which holds `before`) after
    // the store has read it; returns the file that should hold the result.
    std::function<std::string(const TempDir&)> setUp;
    bool fails;
    std::string expected;  // the text of the written file (or the untouched one)
  } cases[] = {
      {"a key added by hand meanwhile is kept",
       [&](const TempDir& d) {
         WriteFileText(d.File("Config.ini"), before + "DeepLAPIKey=by-hand\n[Endpoints]\nClaude=http://x/\n");
         return d.File("Config.ini");
       },
       false, "[Tranlation]\nEngine=Claude\nDeepLAPIKey=by-hand\n[Endpoints]\nClaude=http://x/\n"},
      {"a file removed meanwhile is written again with what the store knows",
       [&](const TempDir& d) {
         fs::remove(d.File("Config.ini"));
         return d.File("Config.ini");
       },
       false, "[Tranlation]\nEngine=Claude\n"},
      {"a symbolic link is written through to its target",
       [&](const TempDir& d) {
         fs::create_directory(d.File("real"));
         fs::rename(d.File("Config.ini"), d.File("real/Config.ini"));
         fs::create_symlink("real/Config.ini", d.File("Config.ini"));
         return d.File("real/Config.ini");
       },
       false, "[Tranlation]\nEngine=Claude\n"},
      {"a planted link at the old temporary name is not followed",
       [&](const TempDir& d) {
         WriteFileText(d.File("victim"), "keep");
         // A write that followed this link would overwrite victim. The check below requires victim
         // to still read "keep".
         fs::create_symlink(d.File("victim"), d.File("Config.ini.tmp"));
         return d.File("Config.ini");
       },
       false, "[Tranlation]\nEngine=Claude\n"},
      {"a read-only file is not replaced",
       [&](const TempDir& d) {
         fs::permissions(d.File("Config.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return d.File("Config.ini");
       },
       true, before},
      {"a folder in the file's place is not replaced",
       [&](const TempDir& d) {
         fs::remove(d.File("Config.ini"));
         fs::create_directory(d.File("Config.ini"));
         WriteFileText(d.File("Config.ini/inside"), before);
         return d.File("Config.ini/inside");
       },
       true, before},
  };
  // Each case gets a fresh folder. The closing walk treats only names containing ".tmp." as
  // leftovers, so the planted Config.ini.tmp, with no dot after "tmp", is not counted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileText(dir.File("Config.ini"), before);
    ::chmod(dir.File("Config.ini").c_str(), 0644);
    TIniFile ini(dir.File("Config.ini"));
    const std::string result = c.setUp(dir);
    if (c.fails) {
      EXPECT_THROW(Write(ini, cfg::Engine, "Claude"), IniWriteError);
    } else {
      EXPECT_NO_THROW(Write(ini, cfg::Engine, "Claude"));
      struct stat st {};
      ASSERT_EQ(::stat(result.c_str(), &st), 0);
      // Masking with 07777 also catches stray setuid, setgid and sticky bits, not just the
      // permission bits.
      EXPECT_EQ(st.st_mode & 07777, 0600u) << "every written file is private to the user";
    }
    EXPECT_EQ(ReadFileText(result), c.expected);
    if (fs::exists(dir.File("victim"))) {
      EXPECT_EQ(ReadFileText(dir.File("victim")), "keep");
    }
    if (fs::is_symlink(dir.File("Config.ini"))) {
      EXPECT_EQ(fs::read_symlink(dir.File("Config.ini")), "real/Config.ini");
    }
    // Nothing is left behind but the file and the writers' lock.
    for (const auto& e : fs::directory_iterator(dir.Path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
  }
}

// Three threads, each holding its own store, write 20 keys into sections of their own at the same
// time. Every section must end with all 20 keys, 60 in total, so no writer may overwrite another's
// keys from a stale view.
TEST(Settings, WritersInTwoStoresLoseNoKey) {
  TempDir dir;
  const std::string file = dir.File("Config.ini");
  constexpr int Writers = 3, Keys = 20;
  std::atomic<bool> torn{false};
  std::atomic<bool> done{false};
  // A reader that sees the file between the writes only ever sees whole files.
  std::thread reader([&] {
    while (!done) {
      std::string text = ReadFileText(file);
      // An empty read is allowed because the file may not exist yet. Any nonempty text that does
      // not end in a newline counts as a torn, half-written file.
      if (!text.empty() && text.back() != '\n') torn = true;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < Writers; ++w)
    writers.emplace_back([&, w] {
      TIniFile ini(file);  // each with its own view of the file, as two programs have
      for (int k = 0; k < Keys; ++k)
        ini.WriteInteger("Writer" + std::to_string(w), "Key" + std::to_string(k), k);
    });
  for (auto& t : writers) t.join();
  done = true;
  reader.join();
  EXPECT_FALSE(torn);
  TIniFile result(file);
  for (int w = 0; w < Writers; ++w)
    EXPECT_EQ(result.ReadSection("Writer" + std::to_string(w)).size(), static_cast<size_t>(Keys)) << w;
}

// The save error starts with the fixed message and the path. The value is kept in memory anyway,
// as the Width read below shows.
TEST(Settings, TryWriteReportsInsteadOfRaising) {
  TIniFile broken("/proc/razar-no-such-dir/Config.ini");
  std::string error;
  EXPECT_FALSE(broken.TryWriteString("General", "RecentFile", "x", &error));
  EXPECT_EQ(error.rfind("설정 파일을 저장할 수 없습니다: /proc/razar-no-such-dir/Config.ini (", 0), 0u) << error;
  EXPECT_FALSE(TryWrite(broken, cfg::Width, 10));
  EXPECT_EQ(Read(broken, cfg::Width), 10) << "this run still sees the value";

  TempDir dir;
  TIniFile ini(dir.File("Config.ini"));
  EXPECT_TRUE(TryWrite(ini, cfg::Toolbar, false));
  EXPECT_TRUE(TryWrite(ini, cfg::Engine, "Ollama", &error));
  // Sections appear in the order they were first written, separated by a blank line, and false is
  // stored as 0.
  EXPECT_EQ(ReadFileText(dir.File("Config.ini")), "[General]\nToolbar=0\n\n[Tranlation]\nEngine=Ollama\n");
}

TEST(Settings, NumbersIgnoreTheProcessLocale) {
  // A locale whose decimal separator is a comma; scripts/install-deps.sh
  // generates it.
  NumericLocale german("de_DE.UTF-8");
  if (!german.Active()) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  ASSERT_DOUBLE_EQ(std::strtod("0,5", nullptr), 0.5) << "the C library now reads the comma";
  double v = 0;
  // While the C library reads commas, ParseFloat must still read a point, and it also accepts a
  // comma as the decimal mark. A grouped value such as "1,000.5", non-finite words, an overflowing
  // 1e999 and doubled signs are rejected, while a single leading plus is allowed. ParseInt rejects
  // bare or doubled signs and a blank after the minus. FormatFloat always writes a point.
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

  TempDir dir;
  TIniFile ini(dir.File("Config.ini"));
  ini.WriteString("Layout", "Confidence", "0.25");
  EXPECT_DOUBLE_EQ(Read(ini, cfg::Confidence), 0.25);

  // Whole numbers as the stores write them (window places, a document's
  // page in OpenedFiles.ini, the last entry of History.ini): no digit
  // grouping, a plain minus, read back the same in a new store.
  struct Case {
    const char* section;
    const char* key;
    int value;
    const char* text;
  } cases[] = {
      {"General", "Left", -1200, "-1200"},
      {"General", "Width", 1234567, "1234567"},
      {"Files", "/docs/a b.pdf", 1500, "1500"},
      {"HistoryFiles", "LastItemIndex", 0, "0"},
  };
  // Keys under Files go through TryWriteInteger and the rest through WriteInteger, so both write
  // paths are checked. A key holding a path with a blank, "/docs/a b.pdf", must come back
  // unchanged.
  TIniFile stores(dir.File("Stores.ini"));
  for (const Case& c : cases) {
    if (std::string(c.section) == "Files")
      EXPECT_TRUE(stores.TryWriteInteger(c.section, c.key, c.value));
    else
      stores.WriteInteger(c.section, c.key, c.value);
  }
  const std::string written = ReadFileText(dir.File("Stores.ini"));
  TIniFile again(dir.File("Stores.ini"));
  for (const Case& c : cases) {
    EXPECT_NE(written.find(std::string(c.key) + "=" + c.text + "\n"), std::string::npos) << c.key << "\n" << written;
    // 42 matches none of the case values, so reading it back would show that the key went missing
    // in the new store.
    EXPECT_EQ(again.ReadInteger(c.section, c.key, 42), c.value) << c.key;
  }
}

TEST(Settings, EndpointsAndProgramFolder) {
  TempDir dir;
  TIniFile ini(dir.File("Config.ini"));
  EXPECT_EQ(EndpointBase(&ini, cfg::EndpointClaude), "https://api.anthropic.com/");
  ini.WriteString("Endpoints", "Claude", "http://127.0.0.1:4321");
  EXPECT_EQ(EndpointBase(&ini, cfg::EndpointClaude), "http://127.0.0.1:4321/");
  EXPECT_EQ(EndpointBase(nullptr, cfg::EndpointGoogle), "https://translate.googleapis.com/");
  // All six at once, as the engines take them; an empty value is the default.
  ini.WriteString("Endpoints", "DeepLPro", "");
  ini.WriteString("Endpoints", "DeepLFree", "http://127.0.0.1:1/free/");
  // ReadEngineSettings fills every endpoint, whichever engine it is asked for. The empty DeepLPro
  // entry falls back to its default, and the DeepLFree value is kept as written.
  const TEndpoints e = ReadEngineSettings(&ini, teDeepL).Endpoints;
  EXPECT_EQ(e.Claude, "http://127.0.0.1:4321/");
  EXPECT_EQ(e.DeepLFree, "http://127.0.0.1:1/free/");
  EXPECT_EQ(e.DeepLPro, "https://api.deepl.com/");
  EXPECT_EQ(e.Google, "https://translate.googleapis.com/");
  EXPECT_EQ(ReadEndpoints(nullptr).Gemini, TEndpoints().Gemini);

  // ProgramDir ends with '/' and is the folder holding the core_tests binary. SetProgramDir
  // redirects ProgramPath to another folder, and an empty string restores the real one.
  std::string real = ProgramDir();
  EXPECT_EQ(real.back(), '/');
  EXPECT_TRUE(fs::exists(real + "core_tests"));
  SetProgramDir(dir.Path().string());
  EXPECT_EQ(ProgramPath("Config.ini"), dir.File("Config.ini"));
  SetProgramDir("");
  EXPECT_EQ(ProgramDir(), real);
}
