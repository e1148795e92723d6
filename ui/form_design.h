// The main form's design, the same in every window front end: where it
// opens and its size, the margin around its elements, the status line and
// the log in twips (1440 an inch, 15 a pixel at 96 dpi), as the form was
// drawn; the progress bar below the log in pixels.
#pragma once

namespace tu::form {

inline constexpr int kLeft = 1620, kTop = 1425, kWidth = 5715, kHeight = 6570;
// Around and between the status line, the log and the progress bar.
inline constexpr int kMargin = 60;
inline constexpr int kLabelHeight = 555;
inline constexpr int kLogTop = 720, kLogHeight = 5775;
inline constexpr int kProgressHeightPx = 20, kProgressGapPx = 2;
// The status line's font: MS Sans Serif, 12 points.
inline constexpr const char* kLabelFont = "MS Sans Serif";
inline constexpr int kLabelPoints = 12;
// The least a window can be made, in pixels: the status line, some lines of
// the log and the progress bar.
inline constexpr int kMinimumWidthPx = 320, kMinimumHeightPx = 240;
// Changes are painted at once at most once per interval.
inline constexpr int kPaintIntervalMs = 20;

// `twips` in pixels at `dpi` dots an inch.
constexpr int Px(int twips, int dpi = 96) { return twips * dpi / 1440; }

}  // namespace tu::form
