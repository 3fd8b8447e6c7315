// Every file the tools write goes through a temporary beside it: a link at
// the name is replaced, never written through, and a write that fails
// midway leaves the old file and is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/pdfdocument.h"
#include "support/filesizelimit.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "tools/fileconverter.h"
#include "tools/jpegexport.h"
#include "tools/textexport.h"

namespace fs = std::filesystem;

namespace {

std::string SourcePdf(const TempDir& dir) {
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 24, "Hello"));
  const std::string file = dir.File("doc.pdf");
  WriteFileText(file, raw.Bytes());
  return file;
}

struct Writer {
  const char* name;
  const char* target;  // in the test's folder
  // Writes the target; false (or an exception) when it reports failure.
  std::function<bool(const TempDir&)> write;
};

std::vector<Writer> Writers() {
  return {
      {"text export", "doc.txt",
       [](const TempDir& d) { return SaveTextLines({std::string(3000, 'a'), "b"}, d.File("doc.txt")); }},
      {"text to PDF", "doc.pdf.out",
       [](const TempDir& d) { return WriteText({"Hello", "", "World"}, d.File("doc.pdf.out"), TestFontFile()); }},
      // Merging, images to PDF and the translated and OCR documents are
      // saved by the same call.
      {"PDF save", "saved.pdf",
       [](const TempDir& d) {
         TPdf pdf;
         pdf.SetFileName(SourcePdf(d));
         pdf.SetActive(true);
         return pdf.SaveAs(d.File("saved.pdf")).Ok;
       }},
      {"JPEG export", "doc_Page1.jpg",
       [](const TempDir& d) {
         TPdf pdf;
         const std::string source = SourcePdf(d);
         pdf.SetFileName(source);
         pdf.SetActive(true);
         ExportJpegPages(pdf, source, 96);
         return true;
       }},
  };
}

bool Write(const Writer& w, const TempDir& dir) {
  try {
    return w.write(dir);
  } catch (const std::exception&) {
    return false;
  }
}

// Names in the folder that no case put there: leftovers of a write.
std::vector<std::string> Leftovers(const TempDir& dir, const std::string& target) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    if (name != target && name != "victim" && name != "doc.pdf") out.push_back(name);
  }
  return out;
}

}  // namespace

TEST(FileWrites, LinkAtTheTargetIsReplacedNotWrittenThrough) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    WriteFileText(dir.File("victim"), "keep");
    fs::create_symlink(dir.File("victim"), dir.File(w.target));
    EXPECT_TRUE(Write(w, dir));
    EXPECT_EQ(ReadFileText(dir.File("victim")), "keep");
    EXPECT_FALSE(fs::is_symlink(dir.File(w.target)));
    EXPECT_GT(fs::file_size(dir.File(w.target)), 4u);
    EXPECT_EQ(Leftovers(dir, w.target), std::vector<std::string>{});
  }
}

TEST(FileWrites, WriteStoppedMidwayKeepsTheOldFile) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    SourcePdf(dir);
    WriteFileText(dir.File(w.target), "old");
    bool ok;
    {
      // As on a full disk: the first bytes are written, the rest fail.
      TFileSizeLimit limit(256);
      ok = Write(w, dir);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFileText(dir.File(w.target)), "old");
    EXPECT_EQ(Leftovers(dir, w.target), std::vector<std::string>{});
  }
}
