// The PDF tools: text and Word files to PDF, images to PDF, merging, the
// shown page's text, the whole document as text or as JPEG pages, and the
// document information.
#pragma once

#include <string>

#include "ui/commands/commandcontext.h"

class TToolCommands : public TCommandGroup {
 public:
  using TCommandGroup::TCommandGroup;
  void Bind() override;

  void mnuTextToPDFClick();
  void mnuWordToPDFClick();
  void mnuImahe2PDFClick();
  void mnuPDFMergeClick();
  void mnuPageTextClick();
  void mnuPDFToTextClick();
  void mnuPDFToImageClick();
  void mnuPDFInformationClick();

 private:
  // The file chosen in the open dialog, which starts in the last folder.
  bool ChooseFileToConvert(const std::string& Filter, std::string& FileName) const;
  // The full name of the open document.
  std::string DocumentFileName() const;
};
