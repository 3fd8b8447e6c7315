// The page build the translation commands use by default: the page
// creator over the source view and the target document.
#pragma once

#include "ui/mainfrm.h"

TfrmMain::TPageBuilder DefaultPageBuilder();
