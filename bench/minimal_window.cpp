// The floor against which the program's start-up is judged: Qt showing the
// same window (title, size, dark palette) with the same four controls and
// their texts, and nothing else: no per-control colours, no application object,
// no queue.
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("视频转换器"));
    window.resize(400, 200);
    // The probe recognises the first paint by this background colour.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(palette);

    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("选择视频文件进行转换")), 0, Qt::AlignHCenter);
    layout->addWidget(new QPushButton(QStringLiteral("选择文件")), 0, Qt::AlignHCenter);
    auto* progress = new QProgressBar;
    progress->setFixedWidth(300);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    auto* convert = new QPushButton(QStringLiteral("开始转换"));
    convert->setEnabled(false);
    layout->addWidget(convert, 0, Qt::AlignHCenter);
    layout->addStretch();

    window.show();
    return application.exec();
}
