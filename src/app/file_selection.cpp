#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "app/video_converter_app.h"
#include "app/window_texts.h"

void VideoConverterApp::select_files() {
    const QStringList chosen = QFileDialog::getOpenFileNames(root, window_texts::kDialogTitle,
                                                             QString(), window_texts::kVideoFilter);
    // A cancelled dialog returns nothing: an earlier choice stays as it was.
    if (chosen.isEmpty()) {
        return;
    }
    video_files.clear();
    for (const QString& path : chosen) {
        // The engine hands these bytes to the file system and to ffmpeg unchanged.
        video_files.push_back(QFile::encodeName(path).toStdString());
    }
    convert_button->setEnabled(true);
    label->setText(window_texts::kChosen.arg(chosen.size()));
}
