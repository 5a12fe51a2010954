// The 详情 list of the real window reads whole: the state's column gets the
// room a failure's reason needs, the whole reason reaches a person at the
// keyboard and a screen reader, the list grows with the window, and the
// window keeps the size the person gave it across 详情.
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <memory>

#include "app/window/video_converter_app.h"
#include "gui_test_support.h"
#include "scripted_batch.h"

namespace {

const std::string kReason = "无法读取输入（Invalid data found when processing input）";

}  // namespace

class ListRoomTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void the_list_reads_whole();
    void the_window_keeps_the_size_given_it();

private:
    QTreeView* list() const { return root_->findChild<QTreeView*>(QStringLiteral("file_list")); }
    void resize_to(QSize size);

    std::unique_ptr<ScriptedBatch> batch_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    QToolButton* toggle_ = nullptr;
};

void ListRoomTest::init() {
    batch_ = std::make_unique<ScriptedBatch>();
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get(), batch_->runner());
    toggle_ = root_->findChild<QToolButton*>(QStringLiteral("details_toggle"));
    QVERIFY(toggle_ != nullptr);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get(), kPatienceMs));
    QVERIFY(app_->choose_files({"/v/a.mp4", "/v/b.mp4", "/v/c.mp4"}));
}

void ListRoomTest::cleanup() {
    batch_->release();
    app_.reset();
    root_.reset();
}

// As a person drags the window's corner: the layout follows at once.
void ListRoomTest::resize_to(QSize size) {
    root_->resize(size);
    QTRY_COMPARE_WITH_TIMEOUT(root_->size(), size, kPatienceMs);
    root_->layout()->activate();
}

void ListRoomTest::the_list_reads_whole() {
    QTest::mouseClick(toggle_, Qt::LeftButton);
    QVERIFY(list() != nullptr && list()->isVisible());
    QTest::mouseClick(root_->findChild<QPushButton*>(QStringLiteral("convert_button")),
                      Qt::LeftButton);
    ProgressQueue& queue = batch_->queue();
    queue.set_outcome(1, JobResult::failed, kReason);
    queue.finish_media(1);
    const QString reason = QStringLiteral("失败：") + QString::fromStdString(kReason);
    QTRY_COMPARE_WITH_TIMEOUT(list()->model()->index(1, 1).data().toString(), reason, kPatienceMs);

    // A window made large (the offscreen screen is 800 x 600) gives the list its height and the
    // reason its width.
    resize_to({780, 580});
    const QRect list_area(list()->mapTo(root_.get(), QPoint(0, 0)), list()->size());
    QVERIFY2(
        root_->height() - list_area.bottom() < 40,
        qPrintable(
            QStringLiteral("list ends at %1 of %2").arg(list_area.bottom()).arg(root_->height())));
    const int needed = list()->fontMetrics().horizontalAdvance(reason);
    QVERIFY2(list()->header()->sectionSize(1) > needed,
             qPrintable(
                 QStringLiteral("%1 px for %2").arg(list()->header()->sectionSize(1)).arg(needed)));

    // At the keyboard, the row moved to is read whole, however narrow.
    resize_to({560, root_->height()});
    list()->setFocus();
    list()->setCurrentIndex(list()->model()->index(0, 0));
    QTest::keyClick(list(), Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), reason, kPatienceMs);
    // And so in a screen reader's description of either cell.
    for (int column : {0, 1}) {
        QCOMPARE(list()->model()->index(1, column).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("b.mp4：") + reason);
    }
}

void ListRoomTest::the_window_keeps_the_size_given_it() {
    // Opened on a small window: made wide enough for the list, no smaller.
    const QSize small = root_->size();
    QTest::mouseClick(toggle_, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(root_->width() >= 560, kPatienceMs);
    QVERIFY(root_->height() >= small.height());
    // Closed untouched: as it was.
    QTest::mouseClick(toggle_, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(root_->size(), small, kPatienceMs);

    // The person makes it large: it stays so, closed and opened again.
    QTest::mouseClick(toggle_, Qt::LeftButton);
    const QSize given(720, 540);
    resize_to(given);
    QTest::mouseClick(toggle_, Qt::LeftButton);
    QVERIFY(list()->isHidden());
    QTest::qWait(0);
    QCOMPARE(root_->size(), given);
    QTest::mouseClick(toggle_, Qt::LeftButton);
    QVERIFY(list()->isVisible());
    QTest::qWait(0);
    QCOMPARE(root_->size(), given);
}

QTEST_MAIN(ListRoomTest)

#include "list_room_test.moc"
