#include "app/video_converter_app.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

VideoConverterApp::VideoConverterApp(QWidget* root) : root(root) {
    root->setWindowTitle(QStringLiteral("视频转换器"));
    root->resize(400, 200);
    auto* layout = new QVBoxLayout(root);
    label = new QLabel(QStringLiteral("选择视频文件进行转换"), root);
    layout->addWidget(label);
}

VideoConverterApp::~VideoConverterApp() {
    if (conversion_thread.joinable()) {
        conversion_thread.join();
    }
}

void VideoConverterApp::select_files() {}
void VideoConverterApp::start_conversion() {}
void VideoConverterApp::update_progress() {}
