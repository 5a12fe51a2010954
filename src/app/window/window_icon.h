#pragma once

#include <QIcon>

// The icon's name in the desktop's icon theme: the desktop entry's Icon= key,
// under which the package installs it.
inline constexpr const char* kIconName = "video-converter";

// The window's icon: the installed one, looked up by kIconName in the icon
// theme (which may restyle it), or else the copy built into the program, as
// when it runs from its build folder.
QIcon window_icon();

class QWidget;

// Gives `window` its icon once it has first been painted: finding the icon in
// the theme and drawing it at each size the window manager takes costs more
// than the rest of the window's start, and nobody sees an icon before the
// window itself.
void give_icon_after_first_paint(QWidget* window);
