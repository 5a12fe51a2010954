// The 详情 list edited as a person edits it: rows taken out with Delete and
// the list's menu before the start, and, while a batch of the real engine
// runs (with a stand-in ffmpeg), files added at its end and a waiting one
// taken out. The box counts what the batch really held.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "gui_test_support.h"

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

class ListEditingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rows_leave_before_the_start();
    void a_running_batch_takes_files_and_lets_waiting_ones_go();

private:
    QTreeView* open_list();
    std::string path(const QString& name) const {
        return QFile::encodeName(QDir(videos_).filePath(name)).toStdString();
    }
    std::vector<std::string> paths(const QStringList& names) const {
        std::vector<std::string> result;
        for (const QString& name : names) {
            result.push_back(path(name));
        }
        return result;
    }
    void select_rows(QTreeView* list, const std::vector<int>& rows);
    // Opens the list's menu on its first row, as a right click does.
    QMenu* open_menu(QTreeView* list);
    QStringList row_names(QTreeView* list) const;

    QTemporaryDir sandbox_;
    QString videos_;
    QString started_log_;
    QString release_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    WindowControls ui_;
};

void ListEditingTest::initTestCase() {
    QVERIFY(sandbox_.isValid());
    QDir(sandbox_.path()).mkdir(QStringLiteral("bin"));
    started_log_ = sandbox_.filePath(QStringLiteral("started.log"));
    release_ = sandbox_.filePath(QStringLiteral("release"));
    // Every encoder holds until released: the files after the pool's first
    // ones wait for their turn until then.
    write_fake_ffmpeg(sandbox_.filePath(QStringLiteral("bin")), started_log_, 0.2, 0, release_);
    prepend_to_path(sandbox_.filePath(QStringLiteral("bin")));
}

void ListEditingTest::init() {
    QFile::remove(started_log_);
    QFile::remove(release_);
    videos_ = sandbox_.filePath(QString::fromLatin1(QTest::currentTestFunction()));
    QVERIFY(QDir().mkpath(videos_));
    for (const char* name : {"0.mp4", "1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4", "6.mp4",
                             "added.mp4", "a.mp4", "b.mp4", "c.mp4", "d.mp4"}) {
        QFile file(QDir(videos_).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get());
    ui_ = window_controls(root_.get());
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get(), kPatienceMs));
}

void ListEditingTest::cleanup() {
    // A batch left running by a failed check ends with its encoders released.
    QFile(release_).open(QIODevice::WriteOnly);
    app_.reset();
    root_.reset();
}

QTreeView* ListEditingTest::open_list() {
    auto* toggle = root_->findChild<QToolButton*>(QStringLiteral("details_toggle"));
    if (toggle != nullptr && !toggle->isChecked()) {
        QTest::mouseClick(toggle, Qt::LeftButton);
    }
    return root_->findChild<QTreeView*>(QStringLiteral("file_list"));
}

void ListEditingTest::select_rows(QTreeView* list, const std::vector<int>& rows) {
    list->setFocus();
    list->clearSelection();
    for (const int row : rows) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QMenu* ListEditingTest::open_menu(QTreeView* list) {
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return list->findChild<QMenu*>(QStringLiteral("list_menu"));
}

QStringList ListEditingTest::row_names(QTreeView* list) const {
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        names << list->model()->index(row, 0).data().toString();
    }
    return names;
}

void ListEditingTest::rows_leave_before_the_start() {
    QVERIFY(app_->choose_files(paths({"a.mp4", "b.mp4"})));
    // A second choice adds; a file chosen already stays where it was.
    QVERIFY(app_->choose_files(paths({"c.mp4", "a.mp4", "d.mp4"})));
    QVERIFY(!app_->choose_files(paths({"b.mp4"})));
    QCOMPARE(app_->selection(), paths({"a.mp4", "b.mp4", "c.mp4", "d.mp4"}));
    QCOMPARE(ui_.label->text(), QStringLiteral("已选择 4 个文件"));
    QTreeView* list = open_list();
    QVERIFY(list != nullptr);
    QCOMPARE(row_names(list), (QStringList{"a.mp4", "b.mp4", "c.mp4", "d.mp4"}));

    // Delete on the selected rows.
    select_rows(list, {1, 3});
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(app_->selection(), paths({"a.mp4", "c.mp4"}));
    QCOMPARE(row_names(list), (QStringList{"a.mp4", "c.mp4"}));
    QCOMPARE(ui_.label->text(), QStringLiteral("已选择 2 个文件"));

    // The menu's 移除.
    select_rows(list, {0});
    QMenu* menu = open_menu(list);
    QVERIFY(menu != nullptr);
    auto* remove = menu->findChild<QAction*>(QStringLiteral("remove_rows"));
    QVERIFY(remove != nullptr && remove->isEnabled());
    QCOMPARE(remove->text(), QStringLiteral("移除"));
    remove->trigger();
    menu->close();
    QCOMPARE(app_->selection(), paths({"c.mp4"}));
    QCOMPARE(ui_.label->text(), QStringLiteral("已选择 1 个文件"));

    // 清空: nothing chosen, as at the program's start.
    QVERIFY(app_->choose_files(paths({"d.mp4"})));
    menu = open_menu(list);
    QVERIFY(menu != nullptr);
    auto* clear = menu->findChild<QAction*>(QStringLiteral("clear_rows"));
    QVERIFY(clear != nullptr && clear->isEnabled());
    QCOMPARE(clear->text(), QStringLiteral("清空"));
    clear->trigger();
    menu->close();
    QVERIFY(app_->selection().empty());
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(app_->state(), VideoConverterApp::State::idle);
    QVERIFY(!ui_.convert_button->isEnabled());
    QCOMPARE(ui_.label->text(), QStringLiteral("选择视频文件进行转换"));
}

void ListEditingTest::a_running_batch_takes_files_and_lets_waiting_ones_go() {
    // Seven files: more than the pool ever runs at once, so the last waits.
    const QStringList first{"0.mp4", "1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4", "6.mp4"};
    QVERIFY(app_->choose_files(paths(first)));
    QTreeView* list = open_list();
    QVERIFY(list != nullptr);
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    QCOMPARE(app_->state(), VideoConverterApp::State::running);
    // The first file's encoder has started: its row cannot be taken out.
    QTRY_VERIFY_WITH_TIMEOUT(contents(started_log_).count('\n') >= 1, kPatienceMs);

    // Added while it runs: at the list's end, once.
    QVERIFY(app_->choose_files(paths({"added.mp4", "0.mp4"})));
    QCOMPARE(list->model()->rowCount(), 8);
    QCOMPARE(list->model()->index(7, 0).data().toString(), QStringLiteral("added.mp4"));
    // The menu offers adding, and taking out the waiting row, not the one
    // under way; the whole list is not emptied while it runs.
    select_rows(list, {6});
    QMenu* menu = open_menu(list);
    QVERIFY(menu != nullptr);
    QVERIFY(menu->findChild<QAction*>(QStringLiteral("add_files"))->isEnabled());
    QVERIFY(menu->findChild<QAction*>(QStringLiteral("remove_rows"))->isEnabled());
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("clear_rows"))->isEnabled());
    menu->close();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->model()->rowCount(), 7);
    QCOMPARE(app_->remove_rows({0}), std::size_t{0});
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("0.mp4"));
    // The caption counts the batch as it now is.
    QTRY_VERIFY_WITH_TIMEOUT(ui_.label->text().endsWith(QStringLiteral("共 7 个")), kPatienceMs);

    CompletionBox* box = nullptr;
    QString counts;
    answer_next_modal([&](QWidget* modal) {
        box = qobject_cast<CompletionBox*>(modal);
        QVERIFY(box != nullptr);
        counts = box->counts();
        box->accept();
    });
    QFile(release_).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(box != nullptr, kPatienceMs);
    // Six of the first files and the one added; not the one taken out.
    QCOMPARE(counts, QStringLiteral("已转换 7 个。"));
    QCOMPARE(contents(QDir(videos_).filePath(QStringLiteral("added.webm"))),
             QByteArray("complete"));
    QVERIFY(!QFile::exists(QDir(videos_).filePath(QStringLiteral("6.webm"))));
    QCOMPARE(contents(started_log_).count('\n'), 7);
    // The selection is what the batch held, ready to run again.
    QStringList held = first.mid(0, 6);
    held << QStringLiteral("added.mp4");
    QCOMPARE(app_->selection(), paths(held));
    QTRY_VERIFY_WITH_TIMEOUT(!app_->batch_running(), kPatienceMs);
}

QTEST_MAIN(ListEditingTest)

#include "list_editing_test.moc"
