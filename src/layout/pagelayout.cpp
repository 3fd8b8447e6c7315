/*
 * Collects the boxes of the annotations, form-field widgets and rules of the page a view shows,
 * converts each from page coordinates to the view's device pixels, and passes them to
 * ReadPageLayout.
 */
#include "layout/pagelayout.h"

#include "platform/pdfview.h"

TPageMarks ShownPageMarks(TPdfView& View) {
  TPageMarks marks;
  for (const TPdfRectangle& a : View.GetAnnotationBounds()) marks.Annotations.push_back(View.PageToDevice(a));
  for (const TPdfRectangle& a : View.GetWidgetBounds()) marks.Widgets.push_back(View.PageToDevice(a));
  for (const TPdfRectangle& r : View.GetRuleBounds()) marks.Rules.push_back(View.PageToDevice(r));
  return marks;
}

TPageLayout ShownPageLayout(TPdfView& View) { return ReadPageLayout(View, ShownPageMarks(View)); }
