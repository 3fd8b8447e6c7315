#include "tools/fileconverter.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/filenames.h"
#include "core/filereplace.h"
#include "core/programdir.h"
#include "core/textsplit.h"
#include "core/utf.h"
#include "platform/pdfdocument.h"
#include "platform/pdftextmeasure.h"
#include "tools/messages.h"
#include "tools/textfile.h"

namespace fs = std::filesystem;

namespace {

// The pieces one input line is written as: the trimmed line split at the
// piece length, and every piece wider than the page split again by its
// width; each piece trimmed. An empty line gives one empty piece.
std::vector<std::string> LinePieces(const std::string& line, TTextMeasurer& measurer) {
  using L = TTextPageLayout;
  const std::string trimmed = txt::Trim(line);
  if (trimmed.empty()) return {std::string()};
  std::vector<std::string> pieces;
  SplitText(trimmed, L::MaxPieceLength, pieces);
  std::vector<std::string> out;
  for (const std::string& piece : pieces) {
    const std::string p = txt::Trim(piece);
    if (measurer.TextWidth(p) <= L::MaxLineWidth) {
      out.push_back(p);
      continue;
    }
    for (const std::string& part : SplitTextByWidth(measurer, p, L::MaxLineWidth)) out.push_back(txt::Trim(part));
  }
  if (out.empty()) out.push_back(std::string());
  return out;
}

}  // namespace

std::string TextToPdfName(const std::string& TextFile) {
  std::string name = ChangeFileExt(TextFile, ".pdf");
  if (!fs::exists(fs::path(name))) return name;
  const std::string base = RemoveFileExt(TextFile);
  for (int n = 1;; ++n) {
    name = base + "_" + std::to_string(n) + ".pdf";
    if (!fs::exists(fs::path(name))) return name;
  }
}

bool WriteText(const std::vector<std::string>& Lines, const std::string& PdfFile,
               const std::string& FontFile) {
  using L = TTextPageLayout;
  if (Lines.empty() || !FileExists(FontFile)) return false;
  TPdf pdf;
  pdf.CreateDocument();
  std::shared_ptr<TPdfTextMeasurer> measurer;
  try {
    pdf.LoadFont(FontFile);
    measurer = pdf.TextMeasurer(FontFile);
  } catch (const EPdfError&) {
    return false;
  }
  // Widths in points: the size in points at 72 pixels per inch.
  measurer->SetFontSize(L::FontSize);
  measurer->SetPixelsPerInch(72);
  // Line n (from 0) stands on page n / 44 + 1; pages are added as written
  // lines reach them, so blank lines at the end add no page.
  long long lineIndex = 0;
  auto writeLine = [&](const std::string& text) {
    const long long page = lineIndex / L::LinesPerPage + 1;
    const double y = L::FirstLineY - L::LineAdvance * static_cast<double>(lineIndex % L::LinesPerPage);
    ++lineIndex;
    if (text.empty()) return;
    while (pdf.GetPageCount() < page) pdf.AddPage(pdf.GetPageCount() + 1, L::PageWidth, L::PageHeight);
    if (pdf.PageNumber() != page) pdf.SetPageNumber(static_cast<int>(page));
    pdf.CreateText(Utf8ToUtf16(text), L::FontSize, L::Left, y, clBlack, 255);
  };
  for (const std::string& line : Lines)
    for (const std::string& piece : LinePieces(line, *measurer)) writeLine(piece);
  // A text of blank lines only still gives a (blank) page.
  if (pdf.GetPageCount() == 0) pdf.AddPage(1, L::PageWidth, L::PageHeight);
  return pdf.SaveAs(PdfFile, saNone, pvUnknown).Ok;
}

std::string TextToPdf(const std::string& TextFile) { return TextToPdf(TextFile, ProgramPath(TextToPdfFontName)); }

std::string TextToPdf(const std::string& TextFile, const std::string& FontFile) {
  const std::string output = TextToPdfName(TextFile);
  WriteText(LoadTextFileLines(TextFile), output, FontFile);
  return output;
}

// ---- Word documents through LibreOffice ----

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The last non-blank line the program printed, as its reason for failing.
std::string LastOutputLine(const QByteArray& output) {
  const QStringList lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    const QString line = it->trimmed();
    if (!line.isEmpty()) return line.toStdString();
  }
  return {};
}

// Moves From to To, replacing To (or a link at that name) whole; across
// file systems through a temporary beside To.
bool MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  QFile source(Q(from.string()));
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = source.readAll();
  if (source.error() != QFileDevice::NoError) return false;
  return ReplaceFileContents(to.string(), std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

}  // namespace

std::string MsWordToPdf(const std::string& FileName, int32_t& ErrorCode, const TWordToPdfOptions& Options) {
  ErrorCode = 0;
  QTemporaryDir work;
  if (!work.isValid()) {
    ErrorCode = -1;
    return WordCannotStartMessage;
  }
  const QString profile = work.filePath(QStringLiteral("profile"));
  const QString outDir = work.filePath(QStringLiteral("out"));
  QDir().mkpath(outDir);

  QProcess process;
  process.setProgram(Q(Options.Program));
  process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--norestore"),
                        QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"),
                        QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir,
                        Q(fs::absolute(fs::path(FileName)).string())});
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  // A group of its own, so that a time-out ends the office's helper
  // processes too.
  process.setChildProcessModifier([] { ::setsid(); });
  process.start();
  if (!process.waitForStarted()) {
    ErrorCode = -1;
    return WordCannotStartMessage;
  }
  const qint64 pid = process.processId();
  if (!process.waitForFinished(Options.TimeoutMs)) {
    if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
    process.kill();
    process.waitForFinished();
    ErrorCode = -1;
    return WordTimeoutMessage;
  }
  const QByteArray output = process.readAll();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    // The office's own last words when it said why; otherwise it failed
    // as a program that could not run.
    ErrorCode = -1;
    std::string reason = LastOutputLine(output);
    return reason.empty() ? WordCannotStartMessage : reason;
  }
  // The office names its output after the document; the folder was empty
  // before the call, so a file there was written by it.
  const fs::path written = fs::path(outDir.toStdString()) / fs::path(DocumentBaseName(FileName) + ".pdf");
  std::error_code ec;
  if (!fs::is_regular_file(written, ec)) return {};
  const std::string target = ChangeFileExt(FileName, ".pdf");
  if (!MoveFile(written, fs::path(target))) {
    ErrorCode = -1;
    return SaveFailedMessage(target);
  }
  return target;
}
