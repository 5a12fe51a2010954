#include "app/window/window_colours.h"

#include <QColor>

namespace {

const QColor kBackground(0x2d, 0x2d, 0x2d);
const QColor kForeground(0xff, 0xff, 0xff);
const QColor kActiveBackground(0x73, 0x73, 0x73);
// Disabled text stays readable: 3.3:1 against the buttons' #3c3c3c and 4:1
// against the window's #2d2d2d (WCAG asks 3:1 of a control's parts), yet
// plainly dimmer than the enabled white.
const QColor kDisabledForeground(0x8c, 0x8c, 0x8c);
const QColor kButtonBackground(0x3c, 0x3c, 0x3c);
const QColor kFieldBackground = kButtonBackground;
// Selected rows of the file dialog's lists, and selected text, must stand out
// from the rows around them: at least 3:1 in contrast (WCAG's measure) to the
// fields' #3c3c3c (this blue: 3.8:1) and to the window's #2d2d2d (4.8:1). White
// on a colour that light would fall below 3:1, so their text is black (7.3:1).
const QColor kSelectionBackground(0x5a, 0x9b, 0xe6);
const QColor kSelectedText(0x00, 0x00, 0x00);

}  // namespace

QPalette dark_palette() {
    // Starts from Qt's derivation of bevel shades (light, dark, mid, shadow) from
    // one button and one window colour, so that the file dialog and the message
    // box, which take this palette too, get matching frames.
    QPalette palette(kBackground, kBackground);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::BrightText}) {
        palette.setColor(role, kForeground);
    }
    palette.setColor(QPalette::Base, kFieldBackground);
    palette.setColor(QPalette::AlternateBase, kBackground);
    palette.setColor(QPalette::Highlight, kSelectionBackground);
    palette.setColor(QPalette::HighlightedText, kSelectedText);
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
