// Text files and Word documents to PDF.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/programdir.h"
#include "core/textsplit.h"
#include "pagelines.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "tools/fileconverter.h"
#include "tools/textfile.h"

namespace fs = std::filesystem;

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Lines "line 1" .. "line N", one per line of the file.
std::string NumberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Converts Text (the bytes of a text file) and opens the result.
struct TConverted {
  TempDir dir;
  std::string pdfFile;
  TPdf pdf;
  bool written = false;
  explicit TConverted(const std::string& text) {
    const std::string txt = dir.File("notes.txt");
    WriteFileText(txt, text);
    pdfFile = TextToPdf(txt, TestFontFile());
    written = fs::exists(pdfFile);
    if (written) {
      pdf.SetFileName(pdfFile);
      pdf.SetActive(true);
    }
  }
};

}  // namespace

TEST(TextFile, DecodeText) {
  const std::string hangul = "\xED\x95\x9C\xEA\xB8\x80";  // 한글 in UTF-8
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"ascii", "plain text", "plain text"},
      {"utf-8", "a " + hangul, "a " + hangul},
      {"utf-8 with mark", "\xEF\xBB\xBF" + hangul, hangul},
      {"utf-16 le with mark", std::string("\xFF\xFE\x5C\xD5\x00\xAE", 6), hangul},
      {"utf-16 be with mark", std::string("\xFE\xFF\xD5\x5C\xAE\x00", 6), hangul},
      {"utf-16 le surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"utf-16 odd last byte", std::string("\xFF\xFE\x41\x00\x42", 5), "A\xEF\xBF\xBD"},
      // Without a mark: NULs at alternate places, even beside a code point
      // whose other byte is NUL (U+AC00, 가).
      {"utf-16 le without mark", std::string("H\0i\0 \0\x5C\xD5\n\0", 10), "Hi \xED\x95\x9C\n"},
      {"utf-16 be without mark", std::string("\0H\0i\0 \xD5\x5C\0\n", 10), "Hi \xED\x95\x9C\n"},
      {"utf-16 le without mark, U+AC00", std::string("A\0\0\xAC" "B\0", 6), "A\xEA\xB0\x80" "B"},
      {"utf-16 be without mark, U+AC00", std::string("\0A\xAC\0\0B", 6), "A\xEA\xB0\x80" "B"},
      {"cp949", "\xC7\xD1\xB1\xDB abc", hangul + " abc"},
      {"cp949 extended syllable", "\x81\x41", "\xEA\xB0\x82"},  // 갂, outside EUC-KR
      {"undecodable byte", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"cut-off sequence at the end", "ab\xC7", "ab\xEF\xBF\xBD"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.utf8) << c.name;
}

// UTF-16 without a mark only on strong evidence: NULs at alternate places
// through the whole text. A text in another encoding with a stray NUL, or
// with a few NULs that happen to stand at places of one parity, stays what
// it is.
TEST(TextFile, Utf16WithoutAMarkNeedsNulsThroughTheText) {
  const std::string hangul = "\xED\x95\x9C\xEA\xB8\x80";  // 한글 in UTF-8
  const std::string korea = "\xED\x95\x9C\xEA\xB5\xAD";  // 한국 in UTF-8
  const std::string koreaLe = "\x5C\xD5\x6D\xAD";         // and in UTF-16 LE
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Lines of 100 Hangul syllables: one NUL (the line break's) in 101 units.
  const std::string longLinesLe = repeat(repeat(koreaLe, 50) + std::string("\n\0", 2), 10);
  const std::string longLines = repeat(repeat(korea, 50) + "\n", 10);
  // Eight NULs at odd places, all at the start of a long UTF-8 text.
  const std::string nulsAtTheStart = repeat(std::string("a\0", 2), 8) + repeat("text " + hangul + "\n", 200);
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"utf-8 with one NUL", "ab" + hangul + std::string("\0", 1) + "cd",
       "ab" + hangul + std::string("\0", 1) + "cd"},
      {"utf-8 with one NUL at an odd place", std::string("a\0bc", 4), std::string("a\0bc", 4)},
      {"cp949 with one NUL", std::string("\xC7\xD1\0\xB1\xDB", 5), "\xED\x95\x9C" + std::string("\0", 1) + "\xEA\xB8\x80"},
      {"two NULs at odd places far apart", "x" + std::string("\0", 1) + repeat("word ", 300) + "y" + std::string("\0", 1),
       "x" + std::string("\0", 1) + repeat("word ", 300) + "y" + std::string("\0", 1)},
      {"NULs at alternate places at the start only", nulsAtTheStart, nulsAtTheStart},
      {"a unit of two NULs", std::string("a\0b\0\0\0c\0", 8), std::string("a\0b\0\0\0c\0", 8)},
      {"utf-16 le of long Hangul lines", longLinesLe, longLines},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.utf8) << c.name;
}

TEST(TextFile, LinesAtEveryKindOfBreak) {
  TempDir dir;
  WriteFileText(dir.File("a.txt"), "one\r\ntwo\rthree\n\nfive\n");
  EXPECT_EQ(LoadTextFileLines(dir.File("a.txt")), (std::vector<std::string>{"one", "two", "three", "", "five"}));
  EXPECT_THROW(LoadTextFileLines(dir.File("missing.txt")), std::runtime_error);
}

TEST(TextToPdf, OutputNames) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    std::string input;
    std::string output;
  } cases[] = {
      {"free name", {}, "notes.txt", "notes.pdf"},
      {"numbered after pdf and _1", {"notes.pdf", "notes_1.pdf"}, "notes.txt", "notes_2.pdf"},
      {"no extension", {"readme.pdf"}, "readme", "readme_1.pdf"},
      {"dotted folder", {"v1.2/memo.pdf"}, "v1.2/memo.txt", "v1.2/memo_1.pdf"},
      {"dotted folder, bare name", {"v1.2/memo.pdf"}, "v1.2/memo", "v1.2/memo_1.pdf"},
      {"last extension only", {}, "a.b.txt", "a.b.pdf"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir.Path() / "v1.2");
    for (const std::string& f : c.existing) WriteFileText(dir.File(f), "x");
    EXPECT_EQ(TextToPdfName(dir.File(c.input)), dir.File(c.output)) << c.name;
  }
}

TEST(TextToPdf, PageLayoutAndFirstLine) {
  TConverted c("Hello world\n안녕하세요 세계\n");
  ASSERT_TRUE(c.written);
  ASSERT_EQ(c.pdf.GetPageCount(), 1);
  EXPECT_DOUBLE_EQ(c.pdf.GetPageWidth(1), 650);
  EXPECT_DOUBLE_EQ(c.pdf.GetPageHeight(1), 800);
  std::vector<TPageLine> lines = PageLines(c.pdf, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, "Hello world");
  EXPECT_EQ(lines[1].Text, "안녕하세요 세계");
  // The first line starts at x 20 (plus the letter's side bearing) with
  // its baseline at y 765; the next line stands 17 points lower.
  EXPECT_NEAR(lines[0].Left, 20, 1.5);
  EXPECT_NEAR(lines[0].Baseline, 765, 1.0);
  EXPECT_NEAR(lines[1].Baseline, 765 - 17, 1.0);
}

TEST(TextToPdf, LongLinesAndPages) {
  struct Case {
    const char* name;
    std::string text;
    int pages;
    int page;                      // a page to read back
    std::vector<std::string> lines;  // its lines, top to bottom (checked when not empty)
  } cases[] = {
      {"150 letters in 70, 70 and 10", Repeat("a", 150) + "\n", 1, 1,
       {Repeat("a", 70), Repeat("a", 70), Repeat("a", 10)}},
      {"blanks around lines and pieces", "   padded   \n\n  next", 1, 1, {"padded", "next"}},
      {"44 lines fill one page, no empty page after", NumberedLines(44), 1, 1, {}},
      {"the 45th line opens page 2", NumberedLines(45), 2, 2, {"line 45"}},
      {"44 blank lines then a text line", Repeat("\n", 44) + "after\n", 2, 2, {"after"}},
      {"blank lines at the end add no page", NumberedLines(44) + "\n\n\n", 1, 1, {}},
  };
  for (const Case& c : cases) {
    TConverted conv(c.text);
    ASSERT_TRUE(conv.written) << c.name;
    EXPECT_EQ(conv.pdf.GetPageCount(), c.pages) << c.name;
    std::vector<TPageLine> lines = PageLines(conv.pdf, c.page);
    if (!c.lines.empty()) {
      std::vector<std::string> texts;
      for (const TPageLine& l : lines) texts.push_back(l.Text);
      EXPECT_EQ(texts, c.lines) << c.name;
      // The page's first written line stands at the top.
      ASSERT_FALSE(lines.empty());
      EXPECT_NEAR(lines[0].Baseline, 765, 1.0) << c.name;
    }
  }
}

TEST(TextToPdf, BlankLinesKeepTheirPlace) {
  TConverted c("first\n\n\nfourth\n");
  ASSERT_TRUE(c.written);
  std::vector<TPageLine> lines = PageLines(c.pdf, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[1].Baseline, 765 - 3 * 17, 1.0);
}

TEST(TextToPdf, WideTextIsSplitByItsWidth) {
  // 70 Hangul syllables at 12 pt are about 840 pt wide: wider than the page.
  TConverted c(Repeat("한", 70) + "\n" + Repeat("W", 70) + "\n");
  ASSERT_TRUE(c.written);
  std::vector<TPageLine> lines = PageLines(c.pdf, 1);
  ASSERT_GE(lines.size(), 3u);
  std::string hangul;
  for (const TPageLine& line : lines) {
    EXPECT_LE(line.Right, 650 - 20 + 0.5) << line.Text;
    if (line.Text.find("한") != std::string::npos) hangul += line.Text;
  }
  EXPECT_EQ(hangul, Repeat("한", 70));
}

TEST(TextToPdf, EncodingsOfTheTextFile) {
  const std::string hangul = "한국어 문장";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf-8", hangul + "\n"},
      {"utf-8 with mark", "\xEF\xBB\xBF" + hangul + "\n"},
      {"cp949", "\xC7\xD1\xB1\xB9\xBE\xEE \xB9\xAE\xC0\xE5\r\n"},
      {"utf-16 le", std::string("\xFF\xFE\x5C\xD5\x6D\xAD\xB4\xC5\x20\x00\x38\xBB\xA5\xC7\x0D\x00\x0A\x00", 18)},
      {"utf-16 be", std::string("\xFE\xFF\xD5\x5C\xAD\x6D\xC5\xB4\x00\x20\xBB\x38\xC7\xA5\x00\x0A", 16)},
      {"utf-16 le without mark", std::string("\x5C\xD5\x6D\xAD\xB4\xC5\x20\x00\x38\xBB\xA5\xC7\x0D\x00\x0A\x00", 16)},
      {"utf-16 be without mark", std::string("\xD5\x5C\xAD\x6D\xC5\xB4\x00\x20\xBB\x38\xC7\xA5\x00\x0A", 14)},
  };
  for (const Case& c : cases) {
    TConverted conv(c.bytes);
    ASSERT_TRUE(conv.written) << c.name;
    EXPECT_EQ(PageText(conv.pdf, 1), hangul) << c.name;
  }
}

TEST(TextToPdf, NothingWrittenWithoutTextOrFont) {
  TempDir dir;
  WriteFileText(dir.File("empty.txt"), "");
  EXPECT_FALSE(fs::exists(TextToPdf(dir.File("empty.txt"), TestFontFile())));
  WriteFileText(dir.File("text.txt"), "text\n");
  EXPECT_FALSE(fs::exists(TextToPdf(dir.File("text.txt"), dir.File("NoFont.ttf"))));
  WriteFileText(dir.File("NotAFont.ttf"), "not a font");
  EXPECT_FALSE(fs::exists(TextToPdf(dir.File("text.txt"), dir.File("NotAFont.ttf"))));
}

TEST(TextToPdf, FontFromTheProgramFolder) {
  TempDir dir;
  fs::create_symlink(TestFontFile(), dir.Path() / TextToPdfFontName);
  WriteFileText(dir.File("text.txt"), "text\n");
  SetProgramDir(dir.Path().string());
  const std::string written = TextToPdf(dir.File("text.txt"));
  EXPECT_EQ(written, dir.File("text.pdf"));
  EXPECT_TRUE(fs::exists(written));
  // A program folder without the font.
  TempDir other;
  SetProgramDir(other.Path().string());
  EXPECT_FALSE(fs::exists(TextToPdf(dir.File("text.txt"))));
  SetProgramDir("");
}

// ---- Word documents ----

namespace {

// A stand-in for the office program: a shell script with the given body.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string file = dir.File(name);
  WriteFileText(file, "#!/bin/sh\n" + body);
  ::chmod(file.c_str(), 0755);
  return file;
}

// Writes "converted" where the office would write its PDF, and the
// arguments it was given, one a line, into args.txt beside it.
const char* kFakeOffice = R"(printf '%s\n' "$@" > "$(dirname "$0")/args.txt"
prev=""
for a in "$@"; do
  if [ "$prev" = "--outdir" ]; then out="$a"; fi
  prev="$a"; last="$a"
done
base=$(basename "$last")
printf 'converted' > "$out/${base%.*}.pdf"
)";

}  // namespace

TEST(WordToPdf, ProgramThatCannotStart) {
  TempDir dir;
  WriteFileText(dir.File("plan.docx"), "x");
  TWordToPdfOptions options;
  options.Program = dir.File("no-such-office");
  int32_t error = 0;
  EXPECT_EQ(MsWordToPdf(dir.File("plan.docx"), error, options), WordCannotStartMessage);
  EXPECT_EQ(error, -1);
  EXPECT_FALSE(fs::exists(dir.File("plan.pdf")));
}

TEST(WordToPdf, ArgumentsAndResultMovedIntoPlace) {
  TempDir dir;
  WriteFileText(dir.File("plan.docx"), "x");
  WriteFileText(dir.File("plan.pdf"), "old");  // replaced, no numbered name
  TWordToPdfOptions options;
  options.Program = Script(dir, "office", kFakeOffice);
  int32_t error = 7;
  EXPECT_EQ(MsWordToPdf(dir.File("plan.docx"), error, options), dir.File("plan.pdf"));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadFileText(dir.File("plan.pdf")), "converted");
  std::vector<std::string> args = txt::SplitLines(ReadFileText(dir.File("args.txt")));
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(args[0].rfind("-env:UserInstallation=file:///", 0), 0u) << args[0];
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 6),
            (std::vector<std::string>{"--headless", "--norestore", "--nolockcheck", "--convert-to", "pdf"}));
  EXPECT_EQ(args[6], "--outdir");
  EXPECT_EQ(args[8], dir.File("plan.docx"));
  // The profile and the output folder were the call's own and are gone.
  EXPECT_FALSE(fs::exists(args[7]));
}

TEST(WordToPdf, FailuresOfTheOfficeProgram) {
  struct Case {
    const char* name;
    std::string body;
    int32_t error;
    std::string result;
  } cases[] = {
      {"ends without writing", "exit 0\n", 0, ""},
      {"reports an error", "echo 'Error: source file could not be loaded'\nexit 1\n", -1,
       "Error: source file could not be loaded"},
      {"fails silently", "exit 3\n", -1, WordCannotStartMessage},
      {"crashes", "kill -SEGV $$\n", -1, WordCannotStartMessage},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFileText(dir.File("plan.docx"), "x");
    WriteFileText(dir.File("plan.pdf"), "old");  // a stale file is not taken for a result
    TWordToPdfOptions options;
    options.Program = Script(dir, "office", c.body);
    int32_t error = 0;
    EXPECT_EQ(MsWordToPdf(dir.File("plan.docx"), error, options), c.result) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(ReadFileText(dir.File("plan.pdf")), "old") << c.name;
  }
}

TEST(WordToPdf, HangingOfficeIsKilledAtTheTimeLimit) {
  TempDir dir;
  WriteFileText(dir.File("plan.docx"), "x");
  TWordToPdfOptions options;
  // A helper in the background keeps running as the office's own would.
  options.Program = Script(dir, "office", "sleep 60 &\necho $! > \"$(dirname \"$0\")/child.pid\"\nsleep 60\n");
  options.TimeoutMs = 500;
  int32_t error = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MsWordToPdf(dir.File("plan.docx"), error, options), WordTimeoutMessage);
  EXPECT_EQ(error, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const int child = std::atoi(ReadFileText(dir.File("child.pid")).c_str());
  ASSERT_GT(child, 0);
  // The background helper went with it (at most a zombie until reaped).
  for (int i = 0; i < 50 && ::kill(child, 0) == 0; ++i) ::usleep(20000);
  const std::string state = ReadFileText("/proc/" + std::to_string(child) + "/stat");
  EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

TEST(WordToPdf, ConvertsWithLibreOffice) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "soffice is not installed";
  TempDir dir;
  // A small Word document made from a text file by the office itself.
  WriteFileText(dir.File("plan.txt"), "Quarterly plan\n");
  QTemporaryDir profile;
  QProcess make;
  make.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                       QStringLiteral("--outdir"), QString::fromStdString(dir.Path().string()),
                       QString::fromStdString(dir.File("plan.txt"))});
  ASSERT_TRUE(make.waitForFinished(180000));
  ASSERT_TRUE(fs::exists(dir.File("plan.docx")));

  int32_t error = 0;
  const std::string pdfFile = MsWordToPdf(dir.File("plan.docx"), error);
  EXPECT_EQ(error, 0) << pdfFile;
  ASSERT_EQ(pdfFile, dir.File("plan.pdf"));
  TPdf pdf;
  pdf.SetFileName(pdfFile);
  pdf.SetActive(true);
  EXPECT_EQ(pdf.GetPageCount(), 1);
  EXPECT_NE(PageText(pdf, 1).find("Quarterly plan"), std::string::npos);
}
