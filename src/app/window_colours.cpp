#include "app/window_colours.h"

#include <QColor>

namespace {

const QColor kBackground(0x2d, 0x2d, 0x2d);
const QColor kForeground(0xff, 0xff, 0xff);
const QColor kActiveBackground(0x73, 0x73, 0x73);
const QColor kDisabledForeground(0x61, 0x61, 0x61);
const QColor kSelectionBackground(0x28, 0x28, 0x28);
const QColor kButtonBackground(0x3c, 0x3c, 0x3c);
// Text fields and lists (in the file dialog) must stand apart from the
// selection colour, which is darker than the window.
const QColor kFieldBackground = kButtonBackground;

}  // namespace

QPalette dark_palette() {
    // Starts from Qt's derivation of bevel shades (light, dark, mid, shadow) from
    // one button and one window colour, so that the file dialog and the message
    // box, which take this palette too, get matching frames.
    QPalette palette(kBackground, kBackground);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text,
                                     QPalette::BrightText, QPalette::HighlightedText}) {
        palette.setColor(role, kForeground);
    }
    palette.setColor(QPalette::Base, kFieldBackground);
    palette.setColor(QPalette::AlternateBase, kBackground);
    palette.setColor(QPalette::Highlight, kSelectionBackground);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Disabled, role, kDisabledForeground);
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, kBackground);
    return palette;
}

QString button_style_sheet() {
    // The focus ring takes the foreground colour, an unfocused one the window's.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2;"
               " border: 1px solid %3; padding: 4px 12px; }"
               "QPushButton:focus { border-color: %2; }"
               "QPushButton:enabled:hover, QPushButton:pressed { background-color: %4; }"
               "QPushButton:disabled { color: %5; }")
        .arg(kButtonBackground.name(), kForeground.name(), kBackground.name(),
             kActiveBackground.name(), kDisabledForeground.name());
}
