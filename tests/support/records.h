// Builders of the records the page tests pass around: text blocks and
// layout regions.
#pragma once

#include <string>
#include <utility>

#include "core/globaltypes.h"
#include "core/yolotypes.h"

// A text block: its box, text and the other fields as given.
inline TTextRect TextRect(double left, double top, double right, double bottom, std::string text = {},
                          float fontSize = 0, std::string target = {}, double area = 0) {
  TTextRect r;
  r.Left = left;
  r.Top = top;
  r.Right = right;
  r.Bottom = bottom;
  r.FontSize = fontSize;
  r.Text = std::move(text);
  r.TargetText = std::move(target);
  r.Area = area;
  return r;
}

// A layout region of class Cls with its corners, centre and size.
inline TYOLODetection Det(const std::string& cls, double x1, double y1, double x2, double y2,
                          const std::string& text = "text") {
  TYOLODetection d;
  d.ClassName = cls;
  d.X1 = x1;
  d.Y1 = y1;
  d.X2 = x2;
  d.Y2 = y2;
  d.CenterX = (x1 + x2) / 2;
  d.CenterY = (y1 + y2) / 2;
  d.Width = x2 - x1;
  d.Height = y2 - y1;
  d.Text = text;
  return d;
}
