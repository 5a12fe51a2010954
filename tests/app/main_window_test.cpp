// The window as it opens, the choice of files in the dialog, and the window
// as the keyboard and screen readers reach it.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app/window/video_converter_app.h"
#include "app/window/window_colours.h"
#include "gui_test_support.h"
#include "scripted_batch.h"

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

// Answers every modal window that opens while it lives, the way `answer` says,
// and counts them. A modal's exec() blocks whatever opened it, so once that
// call has returned, the count is final.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QWidget*)> answer)
        : already_open_(QApplication::activeModalWidget()) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer = std::move(answer)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible() && modal != answering_ &&
                modal != already_open_) {
                answering_ = modal;
                ++opened;
                answer(modal);
                answering_ = nullptr;
            }
        });
        timer_.start();
    }
    int opened = 0;

private:
    QTimer timer_;
    // The window whose code made the watch, if modal: not one that opens.
    QWidget* const already_open_;
    QWidget* answering_ = nullptr;
};

// Writes an SVG square of one colour.
void write_square_svg(const QString& path, const char* colour) {
    QFile file(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                          "<rect width=\"16\" height=\"16\" fill=\"") +
               colour + "\"/></svg>");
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
    void dialog_starts_in_videos_and_keeps_no_history();
    void choosing_updates_the_selection_data();
    void choosing_updates_the_selection();
    void typed_names_are_each_taken_or_refused_data();
    void typed_names_are_each_taken_or_refused();
    void rows_clicked_in_the_list_are_the_choice();
    void enter_presses_the_focused_button_data();
    void enter_presses_the_focused_button();
    void ctrl_o_opens_the_dialog_while_the_select_button_works();
    void tells_screen_readers_what_each_control_is();
    void shows_the_installed_icon_or_its_own_data();
    void shows_the_installed_icon_or_its_own();
    void no_text_is_cut_at_the_smallest_size();

private:
    // Runs select_files, letting answer handle the dialog.
    void select_with(const std::function<void(QFileDialog*)>& answer);
    void choose(const QStringList& names);
    void cancel();

    QTemporaryDir folder_;
    std::unique_ptr<ScriptedBatch> batch_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    WindowControls ui_;
};

void MainWindowTest::init() {
    batch_ = std::make_unique<ScriptedBatch>();
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get(), batch_->runner());
    ui_ = window_controls(root_.get());
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get(), kPatienceMs));
    for (const char* name :
         {"a.mp4", "b.mov", "c.mkv", "视频 一.avi", "d.wmv", "notes.txt", "he said \"hi\".mp4"}) {
        QFile file(folder_.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void MainWindowTest::cleanup() {
    // A batch a test started ends without its box.
    batch_->release();
    app_->wait_for_running_batch();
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
    // No larger than it needs to be, and no limit above.
    QVERIFY(root_->minimumWidth() <= 340 && root_->minimumHeight() <= 200);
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
    // The usual size, a larger one, and one as narrow as the bar and its margins.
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
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x8c8c8c));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(0x8c8c8c));
    // The file dialog's selected rows: a blue that stands out from the fields'
    // #3c3c3c, with black text (measured on a screenshot by the dialog
    // contrast test).
    QCOMPARE(palette.color(QPalette::Highlight), QColor(0x5a9be6));
    QCOMPARE(palette.color(QPalette::HighlightedText), QColor(Qt::black));
    QCOMPARE(ui_.label->palette().color(QPalette::WindowText), QColor(0xffffff));
    // The bar's own colours, whatever the desktop's theme (measured under
    // GTK's light and dark themes by the bar contrast test).
    QCOMPARE(ui_.progress->palette(), progress_bar_palette());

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
    // WCAG's contrast of two colours, from their relative luminance.
    auto contrast = [](const QColor& one, const QColor& other) {
        auto luminance = [](const QColor& colour) {
            auto linear = [](double c) {
                return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
                   0.0722 * linear(colour.blueF());
        };
        const double a = luminance(one) + 0.05;
        const double b = luminance(other) + 0.05;
        return std::max(a, b) / std::min(a, b);
    };
    // Disabled text is grey, not white, yet readable: at least 3:1 against
    // its button.
    const int disabled = lightest_in(ui_.convert_button->geometry().adjusted(2, 2, -2, -2));
    QVERIFY(disabled < 0xc0);
    QVERIFY2(contrast(QColor(disabled, disabled, disabled), QColor(0x3c3c3c)) >= 3.0,
             qPrintable(QString::number(disabled, 16)));
    // The bar's fill against its trough, as drawn: at least 3:1.
    ui_.progress->setValue(50);
    const QImage bar = ui_.progress->grab().toImage();
    const QColor fill = bar.pixelColor(bar.width() / 4, bar.height() / 2);
    const QColor trough = bar.pixelColor(bar.width() * 3 / 4, bar.height() / 2);
    QVERIFY2(contrast(fill, trough) >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3")
                                                           .arg(fill.name(), trough.name())
                                                           .arg(contrast(fill, trough))));
    ui_.progress->setValue(0);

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
                 QStringList{QStringLiteral("视频文件 (*.mp4 *.mov *.avi *.mkv *.flv *.m4v *.wmv "
                                            "*.3gp *.mpg *.mpeg *.vob *.ts *.mts *.m2ts *.webm)")});
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QVERIFY(dialog->isModal());
        dialog->reject();
    });
}

// The person's Videos folder (XDG_VIDEOS_DIR, else ~/Videos) when there is
// one; and whatever Qt's dialog would keep of its use stays out of the
// configuration folder, which this process has to itself (main).
void MainWindowTest::dialog_starts_in_videos_and_keeps_no_history() {
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Videos")));
    const QByteArray kept_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_VIDEOS_DIR");
    QString started_in;
    select_with([&](QFileDialog* dialog) {
        started_in = dialog->directory().absolutePath();
        choose_files(dialog, folder_.path(), {"a.mp4"});
    });
    qputenv("HOME", kept_home);
    QCOMPARE(started_in, QDir(home.filePath(QStringLiteral("Videos"))).absolutePath());
    QCOMPARE(app_->selection().size(), std::size_t{1});
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!config.isEmpty());
    QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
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
    QTest::newRow("choosing again adds, each file once")
        << QList<QStringList>{{"a.mp4", "b.mov"}, {"c.mkv", "a.mp4"}}
        << QStringList{"a.mp4", "b.mov", "c.mkv"};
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

void MainWindowTest::typed_names_are_each_taken_or_refused_data() {
    QTest::addColumn<QString>("typed");
    // Empty when the dialog must refuse the names and stay open.
    QTest::addColumn<QStringList>("selection");

    QTest::newRow("a name the filter hides, beside one it shows")
        << R"("a.mp4" "notes.txt")" << QStringList{"a.mp4", "notes.txt"};
    QTest::newRow("the typed order, not the list's")
        << R"("d.wmv" "b.mov" "a.mp4")" << QStringList{"d.wmv", "b.mov", "a.mp4"};
    QTest::newRow("one name") << "c.mkv" << QStringList{"c.mkv"};
    QTest::newRow("a name that does not exist, beside one that does")
        << R"("a.mp4" "gone.mp4")" << QStringList{};
}

// Typed as a person types, key by key, into the dialog's name field.
void MainWindowTest::typed_names_are_each_taken_or_refused() {
    QFETCH(QString, typed);
    QFETCH(QStringList, selection);

    int refusals = 0;
    select_with([&](QFileDialog* dialog) {
        dialog->setDirectory(folder_.path());
        auto* listing = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(QTest::qWaitFor(
            [&] { return listing->model()->rowCount(listing->rootIndex()) > 0; }, kPatienceMs));
        // A field without the focus is rewritten by each row the names select.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog, kPatienceMs));
        auto* name_field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name_field->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(name_field->hasFocus(), kPatienceMs);
        QTest::keyClicks(name_field, typed);
        // Qt's own box names the missing file; the dialog stays open.
        ModalWatch refusal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            const QString said = box->text();
            box->accept();
            QVERIFY2(said.contains(QStringLiteral("gone.mp4")), qPrintable(said));
        });
        QTest::keyClick(name_field, Qt::Key_Return);
        refusals = refusal.opened;
        QCOMPARE(dialog->isVisible(), selection.isEmpty());
    });
    QCOMPARE(refusals, selection.isEmpty() ? 1 : 0);
    std::vector<std::string> expected;
    for (const QString& name : selection) {
        expected.push_back(QFile::encodeName(folder_.filePath(name)).toStdString());
    }
    QCOMPARE(app_->selection(), expected);
}

// The dialog's usual way: rows clicked with Ctrl. The name field then shows
// their names, one with a quote among them, which typed names cannot carry.
void MainWindowTest::rows_clicked_in_the_list_are_the_choice() {
    const QStringList names = {"he said \"hi\".mp4", "b.mov"};
    select_with([&](QFileDialog* dialog) {
        dialog->setDirectory(folder_.path());
        dialog->setViewMode(QFileDialog::List);
        auto* listing = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(QTest::qWaitFor(
            [&] { return listing->model()->rowCount(listing->rootIndex()) > 0; }, kPatienceMs));
        auto* model = qobject_cast<QFileSystemModel*>(listing->model());
        QVERIFY(model != nullptr);
        for (const QString& name : names) {
            const QModelIndex row = model->index(folder_.filePath(name));
            QVERIFY(row.isValid());
            listing->scrollTo(row);
            QTest::mouseClick(listing->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              listing->visualRect(row).center());
        }
        auto* name_field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QCOMPARE(name_field->text(), QStringLiteral(R"("he said "hi".mp4" "b.mov")"));
        // Read as typed names, this text would name files that do not exist.
        ModalWatch complaint([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        QTest::keyClick(listing, Qt::Key_Return);
        QCOMPARE(complaint.opened, 0);
    });
    std::vector<std::string> expected;
    for (const QString& name : names) {
        expected.push_back(QFile::encodeName(folder_.filePath(name)).toStdString());
    }
    QCOMPARE(app_->selection(), expected);
}

void MainWindowTest::enter_presses_the_focused_button_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << static_cast<int>(Qt::Key_Return);
    QTest::newRow("Enter (keypad)") << static_cast<int>(Qt::Key_Enter);
}

// Keys go where the focus is, as a person's do.
void MainWindowTest::enter_presses_the_focused_button() {
    QFETCH(int, key);
    root_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    ui_.select_button->setFocus();
    QCOMPARE(QApplication::focusWidget(), ui_.select_button);
    {
        ModalWatch dialog([&](QWidget* modal) {
            QVERIFY(qobject_cast<QFileDialog*>(modal) != nullptr);
            choose_files(static_cast<QFileDialog*>(modal), folder_.path(), {"a.mp4", "b.mov"});
        });
        QTest::keyClick(static_cast<QWidget*>(nullptr), static_cast<Qt::Key>(key));
        QCOMPARE(dialog.opened, 1);
    }
    QCOMPARE(app_->selection().size(), std::size_t{2});
    // After a choice the next step is the start: the window's focus is there
    // when the desktop activates it again.
    QCOMPARE(root_->focusWidget(), ui_.convert_button);
    root_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    QCOMPARE(QApplication::focusWidget(), ui_.convert_button);
    QTest::keyClick(static_cast<QWidget*>(nullptr), static_cast<Qt::Key>(key));
    QCOMPARE(app_->state(), VideoConverterApp::State::running);
}

void MainWindowTest::ctrl_o_opens_the_dialog_while_the_select_button_works() {
    root_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    {
        ModalWatch dialog([&](QWidget* modal) {
            QVERIFY(qobject_cast<QFileDialog*>(modal) != nullptr);
            choose_files(static_cast<QFileDialog*>(modal), folder_.path(), {"c.mkv"});
        });
        QTest::keyClick(root_.get(), Qt::Key_O, Qt::ControlModifier);
        // The button's shortcut presses it at once, visibly, and releases it,
        // clicked, a moment later.
        QVERIFY(ui_.select_button->isDown());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.opened, 1, kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(app_->selection().size(), std::size_t{1}, kPatienceMs);
    }
    QCOMPARE(root_->focusWidget(), ui_.convert_button);

    // While a batch runs the select button is disabled, and so is its key.
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    QVERIFY(!ui_.select_button->isEnabled());
    QTest::keyClick(root_.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!ui_.select_button->isDown());
}

void MainWindowTest::tells_screen_readers_what_each_control_is() {
    const auto text = [](QWidget* control, QAccessible::Text kind) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        return face != nullptr ? face->text(kind) : QStringLiteral("(no interface)");
    };
    const auto role = [](QWidget* control) {
        return QAccessible::queryAccessibleInterface(control)->role();
    };

    // The window is the application's frame, not a filler.
    QCOMPARE(role(root_.get()), QAccessible::Window);
    QCOMPARE(role(ui_.label), QAccessible::StaticText);
    QCOMPARE(text(ui_.label, QAccessible::Name), kPrompt);
    QCOMPARE(text(ui_.label, QAccessible::Description),
             QStringLiteral("显示已选择的文件数和转换进度"));
    QCOMPARE(role(ui_.select_button), QAccessible::Button);
    QCOMPARE(text(ui_.select_button, QAccessible::Name), QStringLiteral("选择文件"));
    QCOMPARE(text(ui_.select_button, QAccessible::Description),
             QStringLiteral("选择要转换为 WebM 的视频文件"));
    // The shortcut is read out with the button.
    QAccessibleActionInterface* press =
        QAccessible::queryAccessibleInterface(ui_.select_button)->actionInterface();
    QVERIFY(press != nullptr);
    QCOMPARE(press->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)});
    QCOMPARE(role(ui_.convert_button), QAccessible::Button);
    QCOMPARE(text(ui_.convert_button, QAccessible::Name), QStringLiteral("开始转换"));
    QCOMPARE(text(ui_.convert_button, QAccessible::Description),
             QStringLiteral("将所选文件转换为 WebM，保存在原文件旁边"));
    QCOMPARE(role(ui_.progress), QAccessible::ProgressBar);
    QCOMPARE(text(ui_.progress, QAccessible::Name), QStringLiteral("转换进度"));
    QCOMPARE(text(ui_.progress, QAccessible::Description),
             QStringLiteral("已完成的转换占全部的比例"));
    QCOMPARE(text(ui_.progress, QAccessible::Value), QStringLiteral("尚未开始转换"));

    // The caption's name is what it reads.
    QVERIFY(app_->choose_files({"/videos/a.mp4", "/videos/b.mp4", "/videos/c.mp4"}));
    QCOMPARE(text(ui_.label, QAccessible::Name), QStringLiteral("已选择 3 个文件"));

    // The bar's value is what the caption says, in words; the button says
    // what it does now.
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    QCOMPARE(text(ui_.progress, QAccessible::Value), QStringLiteral("已完成 0 个，共 3 个"));
    QCOMPARE(text(ui_.convert_button, QAccessible::Name), QStringLiteral("停止转换"));
    QCOMPARE(text(ui_.convert_button, QAccessible::Description),
             QStringLiteral("停止正在进行的转换（会先询问）"));
    batch_->queue().finish_media(0);
    QTRY_COMPARE_WITH_TIMEOUT(text(ui_.progress, QAccessible::Value),
                              QStringLiteral("已完成 1 个，共 3 个"), kPatienceMs);
    QCOMPARE(text(ui_.label, QAccessible::Name), ui_.label->text());
}

void MainWindowTest::shows_the_installed_icon_or_its_own_data() {
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed in the icon theme") << true;
    QTest::newRow("run from the build folder") << false;
}

void MainWindowTest::shows_the_installed_icon_or_its_own() {
    QFETCH(bool, installed);
    // A theme of this test's own, in place of the desktop's.
    QTemporaryDir themes;
    const QString theme = themes.filePath(QStringLiteral("test-theme"));
    QVERIFY(QDir().mkpath(theme));
    QFile index(theme + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=test-theme\nDirectories=scalable/apps\n\n"
        "[scalable/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    index.close();
    if (installed) {
        // Where the package puts it, in a colour of the test's own.
        write_square_svg(theme + QStringLiteral("/scalable/apps/video-converter.svg"), "#ff0000");
    }
    const QStringList search_paths = QIcon::themeSearchPaths();
    const QString theme_name = QIcon::themeName();
    const QString fallback_theme = QIcon::fallbackThemeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("test-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("test-theme"));

    QWidget root;
    VideoConverterApp app(&root, batch_->runner());
    // The icon comes once the window has been painted.
    root.show();
    QTRY_VERIFY_WITH_TIMEOUT(!root.windowIcon().isNull(), kPatienceMs);
    // Read before the theme is put back: a theme's icon follows the theme.
    const QIcon icon = root.windowIcon();
    const QString name = icon.name();
    const QImage picture = icon.pixmap(QSize(64, 64)).toImage();

    QIcon::setThemeSearchPaths(search_paths);
    QIcon::setThemeName(theme_name);
    QIcon::setFallbackThemeName(fallback_theme);

    QVERIFY(!picture.isNull());
    // Below the play button's white triangle, inside its green circle.
    const QPoint green_circle(picture.width() * 208 / 256, picture.height() * 152 / 256);
    if (installed) {
        QCOMPARE(name, QStringLiteral("video-converter"));
        QCOMPARE(picture.pixelColor(green_circle), QColor(0xff0000));
    } else {
        // The program's own picture, drawn by Qt's SVG engine.
        QCOMPARE(picture.pixelColor(green_circle), QColor(0x3c9a5f));
    }
}

// Whatever the caption reads, the window cannot be made so small that a
// control is cut: each keeps at least its natural size, inside the window.
// Run at scale 1 and, as its own test, at scale 2, where fonts measure apart.
void MainWindowTest::no_text_is_cut_at_the_smallest_size() {
    for (const QString& caption :
         {kPrompt, QStringLiteral("已选择 150 个文件"),
          QStringLiteral("正在转换 · 已完成 150 个，共 150 个"),
          QStringLiteral("正在转换 · 已完成 99% · 剩余约 23 小时 59 分钟")}) {
        ui_.label->setText(caption);
        root_->layout()->activate();
        root_->resize(1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(root_->size(), root_->minimumSize(), kPatienceMs);
        QCoreApplication::processEvents();
        for (QWidget* control :
             {static_cast<QWidget*>(ui_.label), static_cast<QWidget*>(ui_.select_button),
              static_cast<QWidget*>(ui_.progress), static_cast<QWidget*>(ui_.convert_button)}) {
            const QString what = QStringLiteral("%1 at %2 × %3 with caption %4")
                                     .arg(control->objectName())
                                     .arg(root_->width())
                                     .arg(root_->height())
                                     .arg(caption);
            QVERIFY2(control->width() >= control->sizeHint().width() &&
                         control->height() >= control->sizeHint().height(),
                     qPrintable(what));
            QVERIFY2(root_->rect().contains(control->geometry()), qPrintable(what));
        }
    }
}

int main(int argc, char** argv) {
    // A configuration folder of this process's own, empty: the dialog must
    // leave nothing in it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
