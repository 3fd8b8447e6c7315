// The layout of the page a view shows, read with what the page draws
// besides its text: what the page creator, the text export and the
// benchmarks group.
#pragma once

#include "layout/grouping.h"

class TPdfView;

// The annotations, form fields' widgets and rules of the page View shows,
// in its device pixels.
TPageMarks ShownPageMarks(TPdfView& View);

// ReadPageLayout of the page View shows, with its marks.
TPageLayout ShownPageLayout(TPdfView& View);
