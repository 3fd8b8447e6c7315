// Inside the writing side of TPdf: the path under construction, shared by
// the files that create and drop it.
#pragma once

#include <string>

#include "platform/pdfdocument.h"

struct TPdf::PathState {
  std::string ops;
  TFillMode fillMode = fmNone;
  TColor fillColor = 0;
  int fillAlpha = 255;
  bool stroke = false;
  TColor strokeColor = 0;
  int strokeAlpha = 255;
  double strokeWidth = 1;
  TLineCap cap = lcDefault;
  TLineJoin join = ljDefault;
  TBlendMode blend = bmNormal;
};
