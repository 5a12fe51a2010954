#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "app/video_converter_app.h"
#include "app/window_texts.h"

void VideoConverterApp::select_files() {
    const QStringList chosen = QFileDialog::getOpenFileNames(root, window_texts::kDialogTitle,
                                                             QString(), window_texts::kVideoFilter);
    std::vector<std::string> files;
    for (const QString& path : chosen) {
        // The engine hands these bytes to the file system and to ffmpeg unchanged.
        files.push_back(QFile::encodeName(path).toStdString());
    }
    // A cancelled dialog returns nothing: an earlier choice stays as it was.
    choose_files(std::move(files));
}

bool VideoConverterApp::choose_files(std::vector<std::string> files) {
    if (state_ == State::running || files.empty()) {
        return false;
    }
    video_files = std::move(files);
    state_ = State::chosen;
    convert_button->setEnabled(true);
    label->setText(window_texts::kChosen.arg(video_files.size()));
    return true;
}
