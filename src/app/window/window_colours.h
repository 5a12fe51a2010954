#pragma once

#include <QPalette>
#include <QString>

// The window's dark colour scheme: one application-wide palette, derived from a
// background and a foreground colour, and the buttons' own colours.
QPalette dark_palette();

// Fusion draws a palette's button colour as a gradient and macOS's native style
// ignores it, so the buttons get their flat colours from a style sheet; it needs
// a border of its own, or Qt falls back to the style's drawing.
QString button_style_sheet();
