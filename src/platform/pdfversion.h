// The version a PDF document declares, for versions past the 1.x range
// that TPdfVersion names.
#pragma once

#include "platform/pdfdocument.h"

// The catalog's /Version when it names one, else the file header's, as
// major x 10 + minor (17 for 1.7, 20 for 2.0); 0 when neither can be read.
// Throws EPdfError when no document is open.
int GetPdfVersionNumber(const TPdf& pdf);
