// The box at the end of a batch: what it says for each mix of outcomes.
#include "app/completion_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/qt_catalogue.h"
#include "gui_test_support.h"

Q_DECLARE_METATYPE(BatchOutcomes)

namespace {

// The box shows the Chinese rendering; these stand-ins mark theirs so.
Message text(const std::string& words) {
    return {words, "中文：" + words};
}

JobOutcome outcome(JobResult result, const std::string& input, const std::string& reason = {},
                   const std::vector<std::string>& notes = {}) {
    std::vector<Message> messages;
    for (const std::string& note : notes) {
        messages.push_back(text(note));
    }
    return JobOutcome{result, input, input + ".webm", reason.empty() ? Message{} : text(reason),
                      messages};
}

// What the box showed, read while it was open.
struct ShownBox {
    bool seen = false;
    QString title;
    QString text;
    QString informative_text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString detailed_text;
    QMessageBox::StandardButtons buttons;
};

ShownBox show_and_close(QWidget* parent, const BatchOutcomes& outcomes) {
    ShownBox shown;
    answer_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        shown = {true,        box->windowTitle(),  box->text(),           box->informativeText(),
                 box->icon(), box->detailedText(), box->standardButtons()};
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    show_completion_box(parent, outcomes);
    return shown;
}

}  // namespace

class CompletionBoxTest : public QObject {
    Q_OBJECT

private slots:
    void tells_what_became_of_the_batch_data();
    void tells_what_became_of_the_batch();
    void asks_for_attention_from_a_window_in_the_background();
    void keeps_the_counts_on_one_line();
    void speaks_qt_s_own_words_in_chinese();
};

void CompletionBoxTest::tells_what_became_of_the_batch_data() {
    QTest::addColumn<BatchOutcomes>("outcomes");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("details");

    QTest::newRow("one of each, problems listed in selection order")
        << BatchOutcomes{outcome(JobResult::failed, "/videos/broken.mov",
                                 "ffmpeg exited with status 1"),
                         outcome(JobResult::converted, "/videos/a.mp4"),
                         outcome(JobResult::skipped, "/videos/b.mp4"),
                         outcome(JobResult::error, "/视频/假期.mp4",
                                 "[Errno 2] No such file or directory: 'ffmpeg'")}
        << QStringLiteral("已转换 1 个，跳过 1 个，失败 1 个，无法处理 1 个。")
        << QMessageBox::Warning
        << QStringLiteral(
               "/videos/broken.mov: 中文：ffmpeg exited with status 1\n"
               "/视频/假期.mp4: 中文：[Errno 2] No such file or directory: 'ffmpeg'");
    // ffmpeg missing: nothing was converted, and the box must not read as success.
    QTest::newRow("nothing converted")
        << BatchOutcomes{outcome(JobResult::error, "/v/1.mp4", "no ffmpeg"),
                         outcome(JobResult::error, "/v/2.mp4", "no ffmpeg")}
        << QStringLiteral("已转换 0 个，无法处理 2 个。") << QMessageBox::Warning
        << QStringLiteral("/v/1.mp4: 中文：no ffmpeg\n/v/2.mp4: 中文：no ffmpeg");
    QTest::newRow("none failed") << BatchOutcomes{outcome(JobResult::converted, "/v/1.mp4"),
                                                  outcome(JobResult::converted, "/v/2.mp4"),
                                                  outcome(JobResult::skipped, "/v/3.mp4")}
                                 << QStringLiteral("已转换 2 个，跳过 1 个。")
                                 << QMessageBox::Information << QString();
    QTest::newRow("notes under their heading, after the problems")
        << BatchOutcomes{outcome(JobResult::converted, "/v/film.mkv", {},
                                 {"2 picture subtitle tracks were left out",
                                  "the attached cover was left out"}),
                         outcome(JobResult::failed, "/v/notes.mp4",
                                 "Invalid data found when processing input"),
                         outcome(JobResult::converted, "/v/b.mp4")}
        << QStringLiteral("已转换 2 个，失败 1 个。") << QMessageBox::Warning
        << QStringLiteral(
               "/v/notes.mp4: 中文：Invalid data found when processing input\n"
               "\n"
               "附注：\n"
               "/v/film.mkv: 中文：2 picture subtitle tracks were left out\n"
               "/v/film.mkv: 中文：the attached cover was left out");
    // Nothing went wrong, but the details still tell what was left out.
    QTest::newRow("notes alone")
        << BatchOutcomes{outcome(JobResult::converted, "/v/film.mkv", {},
                                 {"2 picture subtitle tracks were left out"})}
        << QStringLiteral("已转换 1 个。") << QMessageBox::Information
        << QStringLiteral("附注：\n/v/film.mkv: 中文：2 picture subtitle tracks were left out");
    // A stopped batch is what the user asked for, not a failure.
    QTest::newRow("stopped batch") << BatchOutcomes{outcome(JobResult::converted, "/v/1.mp4"),
                                                    outcome(JobResult::stopped, "/v/2.mp4"),
                                                    outcome(JobResult::not_started, "/v/3.mp4"),
                                                    outcome(JobResult::not_started, "/v/4.mp4")}
                                   << QStringLiteral("已转换 1 个，已停止 1 个，未开始 2 个。")
                                   << QMessageBox::Information << QString();
}

void CompletionBoxTest::tells_what_became_of_the_batch() {
    QFETCH(BatchOutcomes, outcomes);
    QFETCH(QString, counts);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, details);

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const ShownBox shown = show_and_close(&window, outcomes);

    QVERIFY(shown.seen);
    QCOMPARE(shown.title, QStringLiteral("完成"));
    QCOMPARE(shown.text, QStringLiteral("所有转换已完成！"));
    QCOMPARE(shown.informative_text, counts);
    QCOMPARE(shown.icon, icon);
    QCOMPARE(shown.detailed_text, details);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// The offscreen platform ignores alerts, so nothing here can observe one; this
// only runs the path taken for a window that is not the active one.
void CompletionBoxTest::asks_for_attention_from_a_window_in_the_background() {
    QWidget window;
    QVERIFY(!window.isActiveWindow());
    QVERIFY(show_and_close(&window, {outcome(JobResult::converted, "/v/1.mp4")}).seen);
}

// Chinese may break between any two characters; the box used to, mid-phrase.
void CompletionBoxTest::keeps_the_counts_on_one_line() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    int counts_height = 0;
    int line_height = 0;
    answer_next_modal([&](QWidget* modal) {
        auto* counts = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(counts != nullptr);
        counts_height = counts->contentsRect().height();
        // The same text in a label that never wraps: one line, in whatever
        // fonts the Chinese falls back to.
        QLabel one_line(counts->text());
        one_line.setFont(counts->font());
        line_height = one_line.sizeHint().height();
        QTest::mouseClick(qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok),
                          Qt::LeftButton);
    });
    // Every outcome at once: the longest counts line there is.
    show_completion_box(
        &window,
        {outcome(JobResult::converted, "/v/1.mp4"), outcome(JobResult::skipped, "/v/2.mp4"),
         outcome(JobResult::failed, "/v/3.mp4", "why"),
         outcome(JobResult::error, "/v/4.mp4", "why"), outcome(JobResult::stopped, "/v/5.mp4"),
         outcome(JobResult::not_started, "/v/6.mp4")});
    QVERIFY(line_height > 0);
    QVERIFY2(counts_height < line_height * 3 / 2, "the counts line wraps");
}

// Qt's catalogue from qt6-translations-l10n; runs last, since the texts stay
// Chinese for the rest of the process.
void CompletionBoxTest::speaks_qt_s_own_words_in_chinese() {
    load_qt_chinese(*QCoreApplication::instance());
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QString ok;
    QString show_details;
    answer_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ok = box->button(QMessageBox::Ok)->text();
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                show_details = button->text();
            }
        }
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    show_completion_box(&window, {outcome(JobResult::failed, "/v/1.mp4", "why")});
    QCOMPARE(ok, QStringLiteral("确定"));
    QCOMPARE(show_details, QStringLiteral("显示详情..."));
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CompletionBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "completion_box_test.moc"
