// The window as it opens and the choice of files in the dialog.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/video_converter_app.h"
#include "gui_test_support.h"

namespace {

const QString kPrompt = QStringLiteral("选择视频文件进行转换");

// Where a control sits in the window, for the column's layout checks.
struct Placement {
    int top;
    int bottom;
    int centre;
};

Placement placement(const QWidget* control) {
    const QRect box = control->geometry();
    return {box.top(), box.bottom() + 1, box.left() + box.width() / 2};
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opens_idle_with_its_texts();
    void stacks_the_column_at_the_top_and_centre();
    void uses_the_dark_colours_but_a_themed_bar();
    void dialog_offers_only_the_video_filter();
    void choosing_updates_the_selection_data();
    void choosing_updates_the_selection();

private:
    // Runs select_files, letting answer handle the dialog.
    void select_with(const std::function<void(QFileDialog*)>& answer);
    void choose(const QStringList& names);
    void cancel();

    QTemporaryDir folder_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    WindowControls ui_;
};

void MainWindowTest::init() {
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get());
    ui_ = window_controls(root_.get());
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get(), kPatienceMs));
    for (const char* name : {"a.mp4", "b.mov", "c.mkv", "视频 一.avi"}) {
        QFile file(folder_.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void MainWindowTest::cleanup() {
    app_.reset();
    root_.reset();
}

void MainWindowTest::select_with(const std::function<void(QFileDialog*)>& answer) {
    bool answered = false;
    answer_next_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        answer(dialog);
        answered = true;
        if (dialog->isVisible()) {
            dialog->reject();  // Only after a failed check above.
        }
    });
    app_->select_files();
    QVERIFY(answered);
}

void MainWindowTest::choose(const QStringList& names) {
    select_with([&](QFileDialog* dialog) { choose_files(dialog, folder_.path(), names); });
}

void MainWindowTest::cancel() {
    select_with([](QFileDialog* dialog) { dialog->reject(); });
}

void MainWindowTest::opens_idle_with_its_texts() {
    QCOMPARE(root_->windowTitle(), QStringLiteral("视频转换器"));
    QCOMPARE(root_->size(), QSize(400, 200));
    // Resizable freely: no limits of its own, none forced by the column.
    QCOMPARE(root_->minimumSize(), QSize(0, 0));
    QCOMPARE(root_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QCOMPARE(ui_.label->text(), kPrompt);
    QCOMPARE(ui_.select_button->text(), QStringLiteral("选择文件"));
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("开始转换"));
    QVERIFY(ui_.select_button->isEnabled());
    QVERIFY(!ui_.convert_button->isEnabled());
    QCOMPARE(ui_.progress->value(), 0);
    QCOMPARE(ui_.progress->maximum(), 100);
    QCOMPARE(ui_.progress->orientation(), Qt::Horizontal);
    QVERIFY(!ui_.progress->isTextVisible());
    QVERIFY(app_->selection().empty());
    QCOMPARE(app_->state(), VideoConverterApp::State::idle);
}

void MainWindowTest::stacks_the_column_at_the_top_and_centre() {
    // Sizes that hold the whole column: a smaller window cuts into it.
    for (const QSize size : {QSize(400, 200), QSize(700, 500), QSize(320, 200)}) {
        root_->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(root_->size(), size, kPatienceMs);
        QCoreApplication::processEvents();
        const Placement label = placement(ui_.label);
        const Placement select = placement(ui_.select_button);
        const Placement bar = placement(ui_.progress);
        const Placement start = placement(ui_.convert_button);
        QCOMPARE(label.top, 10);
        QCOMPARE(select.top - label.bottom, 20);
        QCOMPARE(bar.top - select.bottom, 30);
        QCOMPARE(start.top - bar.bottom, 30);
        for (const QWidget* control :
             {static_cast<QWidget*>(ui_.label), static_cast<QWidget*>(ui_.select_button),
              static_cast<QWidget*>(ui_.progress), static_cast<QWidget*>(ui_.convert_button)}) {
            QVERIFY2(qAbs(placement(control).centre - size.width() / 2) <= 1,
                     qPrintable(control->metaObject()->className()));
        }
        // Natural sizes, nothing stretched; the bar is 300 pixels long.
        QCOMPARE(ui_.label->size(), ui_.label->sizeHint());
        QCOMPARE(ui_.select_button->size(), ui_.select_button->sizeHint());
        QCOMPARE(ui_.convert_button->size(), ui_.convert_button->sizeHint());
        QCOMPARE(ui_.progress->width(), 300);
        QCOMPARE(ui_.progress->height(), ui_.progress->sizeHint().height());
    }
}

void MainWindowTest::uses_the_dark_colours_but_a_themed_bar() {
    const QPalette palette = QApplication::palette();
    QCOMPARE(palette.color(QPalette::Window), QColor(0x2d2d2d));
    QCOMPARE(palette.color(QPalette::WindowText), QColor(0xffffff));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x616161));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(0x616161));
    QCOMPARE(palette.color(QPalette::Highlight), QColor(0x282828));
    QCOMPARE(ui_.label->palette().color(QPalette::WindowText), QColor(0xffffff));
    QCOMPARE(ui_.progress->palette(), ui_.progress->style()->standardPalette());

    // What is drawn: window, the flat buttons (enabled and disabled alike) and
    // the text on them.
    const QImage image = root_->grab().toImage();
    QCOMPARE(image.pixelColor(2, 2), QColor(0x2d2d2d));
    for (const QPushButton* button : {ui_.select_button, ui_.convert_button}) {
        const QPoint inside = button->geometry().topLeft() + QPoint(3, 3);
        QCOMPARE(image.pixelColor(inside), QColor(0x3c3c3c));
    }
    auto lightest_in = [&](const QRect& area) {
        int lightest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                lightest = qMax(lightest, image.pixelColor(x, y).lightness());
            }
        }
        return lightest;
    };
    QCOMPARE(lightest_in(ui_.select_button->geometry().adjusted(2, 2, -2, -2)), 255);
    QCOMPARE(lightest_in(ui_.label->geometry()), 255);
    // Disabled text is grey, not white.
    QVERIFY(lightest_in(ui_.convert_button->geometry().adjusted(2, 2, -2, -2)) < 0x80);

    // Under the pointer an enabled button lights up; a disabled one does not.
    for (QPushButton* button : {ui_.select_button, ui_.convert_button}) {
        QTest::mouseMove(button, QPoint(3, 3));
        QTRY_VERIFY_WITH_TIMEOUT(button->underMouse(), kPatienceMs);
        const QColor expected(button->isEnabled() ? 0x737373 : 0x3c3c3c);
        QTRY_COMPARE_WITH_TIMEOUT(button->grab().toImage().pixelColor(3, 3), expected, kPatienceMs);
    }
}

void MainWindowTest::dialog_offers_only_the_video_filter() {
    select_with([](QFileDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("选择视频文件"));
        QCOMPARE(dialog->nameFilters(),
                 QStringList{QStringLiteral("视频文件 (*.mp4 *.mov *.avi *.mkv *.flv *.m4v)")});
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QVERIFY(dialog->isModal());
        dialog->reject();
    });
}

void MainWindowTest::choosing_updates_the_selection_data() {
    // Each step is a choice of names, or an empty list for a cancelled dialog.
    QTest::addColumn<QList<QStringList>>("steps");
    QTest::addColumn<QStringList>("selection");

    QTest::newRow("three files, in the dialog's order")
        << QList<QStringList>{{"c.mkv", "视频 一.avi", "a.mp4"}}
        << QStringList{"c.mkv", "视频 一.avi", "a.mp4"};
    QTest::newRow("cancel before any choice") << QList<QStringList>{{}} << QStringList{};
    QTest::newRow("cancel keeps an earlier choice")
        << QList<QStringList>{{"a.mp4", "b.mov"}, {}} << QStringList{"a.mp4", "b.mov"};
    QTest::newRow("choosing again replaces")
        << QList<QStringList>{{"a.mp4", "b.mov"}, {"c.mkv"}} << QStringList{"c.mkv"};
}

void MainWindowTest::choosing_updates_the_selection() {
    QFETCH(QList<QStringList>, steps);
    QFETCH(QStringList, selection);

    for (const QStringList& names : steps) {
        if (names.isEmpty()) {
            cancel();
        } else {
            choose(names);
        }
    }
    std::vector<std::string> expected;
    for (const QString& name : selection) {
        expected.push_back(QFile::encodeName(folder_.filePath(name)).toStdString());
    }
    QCOMPARE(app_->selection(), expected);
    QCOMPARE(ui_.convert_button->isEnabled(), !selection.isEmpty());
    QCOMPARE(ui_.label->text(), selection.isEmpty()
                                    ? kPrompt
                                    : QStringLiteral("已选择 %1 个文件").arg(selection.size()));
    QVERIFY(ui_.select_button->isEnabled());
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
