// Times building translated pages in grouping mode: grouping, translation
// through an engine that answers at once (a web-translation look-alike on
// loopback, started here), copying the page's drawing and writing the text.
// Usage: page-bench [--engine-url URL] [--out FILE] [--like-service] [--overlaps]
//                   [--target CODE] [--split-writes] FILE FIRST LAST [FONT]
//   --engine-url URL  translate through the web-translation service at URL
//                     (for example a stand-in on loopback) instead
//   --out FILE        keep the translated document in FILE
//   --like-service    the engine on loopback answers as real services do:
//                     numbers, signs, one-letter names and tokens such as
//                     f(x) come back unchanged, words become longer Hangul
//   --overlaps        after the timing, count the translated pages that have
//                     more overlapping text lines than their source pages
//   --target CODE     translate into the language of that code of the
//                     language table (ko without it), with its text scale
//   --split-writes    the engine on loopback writes each answer's head and
//                     body apart without TCP_NODELAY, as Python's http.server
//                     and Flask's development server do
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/globaltypes.h"
#include "core/inifile.h"
#include "layout/pagecreator.h"
#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "core/settings.h"
#include "translation/httpclient.h"
#include "layout/pagelayout.h"
#include "support/translatedpages.h"

namespace {

constexpr const char* DefaultFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// Overlapping line pairs of a page of a document, its lines read as the
// page creator reads them.
int Overlaps(TPdfView& view, int page) {
  if (page != view.PageNumber()) view.SetPageNumber(page);
  return OverlappingLinePairs(ShownPageLayout(view).Lines);
}

// Closes the connections the program's HTTP layer keeps to the engine at
// Base, so that the engine's workers end at once instead of waiting out
// their keep-alive time: each request asks for its connection to be
// closed, until one needs a new connection (none was left).
void CloseKeptConnections(const std::string& base) {
  THttpClient client;
  client.Headers = {"Connection: close"};
  for (size_t i = 0; i <= 4 * MaxRequestsAtOnce; ++i) {
    const long long before = HttpCounters().Connections;
    try {
      client.Get(base + "bye", NoWaitHook);
    } catch (const std::exception&) {
      return;
    }
    if (HttpCounters().Connections > before) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string engineUrl, outFile, targetCode = "ko";
  std::vector<std::string> args;
  bool usage = false, likeService = false, overlaps = false, splitWrites = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--engine-url" || a == "--out" || a == "--target") && i + 1 < argc)
      (a == "--out" ? outFile : a == "--target" ? targetCode : engineUrl) = argv[++i];
    else if (a == "--like-service")
      likeService = true;
    else if (a == "--overlaps")
      overlaps = true;
    else if (a == "--split-writes")
      splitWrites = true;
    else if (a.rfind("--", 0) == 0)
      usage = true;
    else
      args.push_back(a);
  }
  int targetRow = -1;
  for (int row = 0; row < LanguageCount; ++row)
    if (targetCode == Languages[static_cast<size_t>(row)].Google) targetRow = row;
  if (usage || targetRow < 0 || args.size() < 3 || args.size() > 4) {
    std::fprintf(stderr,
                 "usage: %s [--engine-url URL] [--out FILE] [--like-service] [--overlaps] [--target CODE] "
                 "[--split-writes] FILE FIRST LAST [FONT]\n",
                 argv[0]);
    return 2;
  }
  const std::string font = args.size() > 3 ? args[3] : DefaultFont;
  namespace fs = std::filesystem;
  const fs::path work = fs::temp_directory_path() / ("page-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);

  // The engine: every request gets the same short translation at once (one
  // for each paragraph of a request of several), or a translation of its
  // own text as a real service would give it.
  httplib::Server engine;
  // Answers go out without waiting for the client's acknowledgement of the
  // headers (on a kept connection, Nagle's algorithm against the client's
  // delayed ACK would hold each answer up to 40 ms, which no real service
  // does), and a connection serves a page's requests. --split-writes serves
  // as many local servers do: the head and the body are two writes, and
  // the body waits for the head's acknowledgement.
  engine.set_tcp_nodelay(!splitWrites);
  engine.set_keep_alive_max_count(1000);
  engine.Get("/translate_a/single", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string q = req.get_param_value("q");
    using Json = nlohmann::json;
    if (!likeService) {
      // The same sentence for each paragraph of a request that holds
      // several (a table's cells).
      const std::string sentence = "번역된 문장입니다. 이 문단은 시험용 번역입니다.";
      std::string answer;
      for (size_t at = q.find("<p>"); at != std::string::npos; at = q.find("<p>", at + 3))
        answer += "<p>" + sentence + "</p>";
      const Json reply = Json::array({Json::array({Json::array({answer.empty() ? sentence : answer, q})}), nullptr, "en"});
      res.set_content(reply.dump(), "application/json");
      return;
    }
    const Json reply = Json::array({Json::array({Json::array({PseudoTranslation(q), q})}), nullptr, "en"});
    res.set_content(reply.dump(), "application/json");
  });
  const int port = engine.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "cannot listen on loopback\n");
    return 1;
  }
  // Stopping the engine before it listens would leave it listening for
  // ever: wait until it does (or gave up).
  std::atomic<bool> listenEnded{false};
  std::thread server([&] {
    engine.listen_after_bind();
    listenEnded = true;
  });
  while (!engine.is_running() && !listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string engineBase = "http://127.0.0.1:" + std::to_string(port) + "/";

  int rc = 0;
  try {
    TPageCreatorSettings settings;
    settings.EngineInfo.Endpoints.Google =
        engineUrl.empty() ? engineBase : engineUrl;

    TPdf source;
    source.SetFileName(args[0]);
    source.SetActive(true);
    const int first = std::atoi(args[1].c_str()), last = std::atoi(args[2].c_str());
    if (first < 1 || last > source.GetPageCount() || first > last) {
      std::fprintf(stderr, "page range outside 1..%d\n", source.GetPageCount());
      rc = 2;
    } else {
      TPdfView view;  // 96 pixels per inch, 100 %
      view.SetDocument(&source);
      view.SetActive(true);
      TPdf target;
      target.CreateDocument();
      target.LoadFont(font);

      int failed = 0, noted = 0, kept = 0;
      const THttpCounters sentBefore = HttpCounters();
      const auto start = std::chrono::steady_clock::now();
      for (int p = first; p <= last; ++p) {
        if (p != view.PageNumber()) view.SetPageNumber(p);
        TPageCreator creator(view, target);
        creator.SetTranslationEngine(teGoogle);
        creator.SetLanguagePair({"en", targetCode});
        creator.SetFontName(font);
        creator.SetLanguageScale(LanguageScaleOf(targetRow));
        creator.SetNoServer(true);
        creator.SetSettings(settings);
        bool built = false;
        try {
          built = creator.Execute();
        } catch (const std::exception& e) {
          // A page that cannot be built; the others go on.
          ++failed;
          std::fprintf(stderr, "page %d: %s\n", p, e.what());
          continue;
        }
        if (!built) ++failed;
        kept += creator.KeptSourceBlocks();
        if (creator.KeptSourceBlocks() > 0)
          std::fprintf(stderr, "page %d: %d blocks kept their source text (%s)\n", p, creator.KeptSourceBlocks(),
                       creator.KeptSourceReason().c_str());
        // A built page may say something too (a translation cut short).
        if (built && !creator.Message().empty()) ++noted;
        if (!built || !creator.Message().empty()) std::fprintf(stderr, "page %d: %s\n", p, creator.Message().c_str());
      }
      const auto built = std::chrono::steady_clock::now();
      const THttpCounters sent = HttpCounters();
      const long long requests = sent.Requests - sentBefore.Requests;
      const long long connections = sent.Connections - sentBefore.Connections;
      const std::string out = outFile.empty() ? (work / "translated.pdf").string() : outFile;
      if (!target.SaveAs(out)) {
        std::fprintf(stderr, "cannot save %s\n", out.c_str());
        rc = 1;
      }
      const auto saved = std::chrono::steady_clock::now();
      const double buildMs = std::chrono::duration<double, std::milli>(built - start).count();
      const double saveMs = std::chrono::duration<double, std::milli>(saved - built).count();
      const int pages = last - first + 1;
      std::printf(
          "pages=%d appended=%d failed=%d noted=%d kept_source=%d requests=%lld connections=%lld build_ms=%.1f "
          "save_ms=%.1f output_bytes=%lld\n",
          pages, target.GetPageCount(), failed, noted, kept, requests, connections, buildMs, saveMs,
          static_cast<long long>(fs::exists(out) ? fs::file_size(out) : 0));
      std::printf("ms_per_page=%.3f peak_rss_mb=%.1f\n", (buildMs + saveMs) / pages, PeakRssMb());
      if (overlaps && rc == 0) {
        // Pages with more overlapping lines than their sources.
        TPdf written;
        written.SetFileName(out);
        written.SetActive(true);
        TPdfView writtenView;
        writtenView.SetDocument(&written);
        writtenView.SetActive(true);
        int worse = 0;
        for (int p = first; p <= last; ++p) {
          const int was = Overlaps(view, p), is = Overlaps(writtenView, p - first + 1);
          if (is <= was) continue;
          ++worse;
          std::fprintf(stderr, "page %d: %d overlapping line pairs, %d in the source\n", p, is, was);
        }
        std::printf("overlap_pages=%d\n", worse);
      }
      if (failed) rc = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  CloseKeptConnections(engineBase);
  engine.stop();
  server.join();
  std::error_code ec;
  fs::remove_all(work, ec);
  return rc;
}
