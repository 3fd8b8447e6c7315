/*
 * Supplies a page builder that ignores its arguments and always throws a runtime_error.
 */
#include "pagebuild.h"

#include <stdexcept>

TfrmMain::TPageBuilder DefaultPageBuilder() {
  return [](TPdfView&, TPdf&, const TfrmMain::TPageBuildOptions&,
            const std::function<void()>&) -> TfrmMain::TPageBuildResult {
    throw std::runtime_error("번역 페이지를 만들 수 없습니다.");
  };
}
