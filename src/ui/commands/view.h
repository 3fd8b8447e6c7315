// Zoom, the fit modes and the layout of the views: the source view in its
// scroll box, the translated view beside the source pane, the splitters,
// the view toggles and the maximised view.
#pragma once

#include <QSizeF>

#include "ui/commands/commandcontext.h"

class TViewCommands : public TCommandGroup {
 public:
  using TCommandGroup::TCommandGroup;
  void Bind() override;

  // Lays the source view out for the zoom list's entry.
  void DoZoom();
  void ComboBoxZoomChange();
  void SelectZoom(int index);  // from a zoom menu item's tag
  void SpeedButtonZoomInClick();
  void SpeedButtonZoomOutClick();
  // The translated view's pop-up zoom, by the item's tag.
  void mnuPopupZoom25Click(int tag);
  // Places the translated view, and the source pane beside it.
  void CalcResultPdfSize();
  void FormResize();
  void PdfSplitterMoved();
  void SplitterLLMMoved();
  void mnuBothSrcTgtClick();
  void mnuToolbarClick();
  void mnuBookmarkClick();
  void mnuViewSourceTextClick();
  void FullScreen(bool value);
  bool IsFullScreenView() const;
  void SetBookmarkPaneVisible(bool visible);

  // Lays the views out again when the shown page's size differs from the
  // size they were laid out for.
  void RelayoutIfPageSizeChanged();
  // The next layout is a fresh one (a document opened or closed).
  void ForgetLayout() { FLaidOutSize = QSizeF(); }

 private:
  QSizeF SourcePageSize() const;

  bool FInZoom = false;
  // The zoom list's index that the source view is laid out with; -1 before
  // the first layout.
  int FAppliedZoom = -1;
  QSizeF FLaidOutSize;
  bool FSourceBarH = true, FSourceBarV = true;
};
