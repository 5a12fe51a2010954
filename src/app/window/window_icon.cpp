#include "app/window/window_icon.h"

QIcon window_icon() {
    // Drawn by Qt's SVG icon engine (libqt6svg6), which is only loaded at run
    // time: the package names it among its dependencies.
    return QIcon::fromTheme(QString::fromLatin1(kIconName),
                            QIcon(QStringLiteral(":/icons/video-converter.svg")));
}
