#include <QApplication>
#include <QWidget>

#include "app/video_converter_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    VideoConverterApp app(&window);
    window.show();
    return application.exec();
}
