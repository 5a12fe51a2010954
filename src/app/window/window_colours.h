#pragma once

#include <QPalette>
#include <QString>

// The window's dark colour scheme: one application-wide palette, derived from a
// background and a foreground colour, and the buttons' own colours.
QPalette dark_palette();

// The progress bar's colours, whatever the desktop's theme: its trough and
// its fill each stand out from the window's #2d2d2d, and the fill from the
// trough, by at least 3:1 (WCAG's measure for a control's parts). A theme's
// own trough is drawn for its own window colour, not this one: a dark
// theme's #242424 all but vanished on #2d2d2d (1.13:1).
QPalette progress_bar_palette();

// Fusion draws a palette's button colour as a gradient and macOS's native style
// ignores it, so the buttons get their flat colours from a style sheet; it needs
// a border of its own, or Qt falls back to the style's drawing.
QString button_style_sheet();
