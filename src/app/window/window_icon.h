#pragma once

#include <QIcon>

// The icon's name in the desktop's icon theme: the desktop entry's Icon= key,
// under which the package installs it.
inline constexpr const char* kIconName = "video-converter";

// The window's icon: the installed one, looked up by kIconName in the icon
// theme (which may restyle it), or else the copy built into the program, as
// when it runs from its build folder.
QIcon window_icon();
