#pragma once

class QCoreApplication;

// Qt's own texts (the box's buttons, the file dialog) in Simplified Chinese,
// whatever the system's language, since every text of the window is Chinese.
// Qt's catalogue is looked for in Qt's translations folder, then in the
// application bundle's Resources/translations (macOS). When it is not there,
// Qt's texts stay English and nothing is said.
void load_qt_chinese(QCoreApplication& application);
