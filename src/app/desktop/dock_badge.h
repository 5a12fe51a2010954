#pragma once

#include <QString>

// macOS: the text on the Dock tile's badge; an empty text removes the badge.
void set_dock_badge(const QString& text);
