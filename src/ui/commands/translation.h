// The translation commands: the current page, a page range of the document
// and the selected text; saving the translated document, the text-only
// view, and the word dictionary.
#pragma once

#include <string>

#include "ui/commands/commandcontext.h"
#include "ui/commands/pagebuild.h"

class TTranslationCommands : public TCommandGroup {
 public:
  explicit TTranslationCommands(TCommandContext& context);
  void Bind() override;

  void mnuTranslatePageClick();
  void mnuTranslateDocumentClick();
  void mnuTranslateSelTextClick();
  void mnuSavePDFClick();
  void mnuTextOnlyClick();
  void mnuWordDictionaryClick();
  // One text with the chosen engine and languages; ErrorMessage receives
  // the engine's error text (empty on success).
  std::string TranslateText(const std::string& Text, std::string& ErrorMessage);

  // The page build of both page commands: the page creator unless a test
  // put another builder in.
  TPageBuilder PageBuilder;
  TPageBuildOptions PageBuildOptions() const;
  // Saves Doc under FileName; an error box with the reason when that fails.
  bool SaveDocument(TPdf& Doc, const std::string& FileName);

 private:
  void TranslatePageToPdf();
  // A new document for translated pages with the PDF font loaded; a warning
  // and false when the font file is missing.
  bool CreateTranslationDocument(TPdf& pdf);
  // Shows the page in the source view. A damaged file may fail to load a
  // page it counted: then a warning names the page, the view stays where it
  // was, and false.
  bool ShowSourcePage(int page);
  // Switches the source view to 100 % for a page build unless it shows
  // 100 % or the actual size; the zoom to go back to, or -1.
  int ZoomForPageBuild();
  void RestoreZoom(int zoom);
};
