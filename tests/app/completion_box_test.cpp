// The box at the end of a batch: what it says for each mix of outcomes.
#include "app/window/completion_box.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app/desktop/qt_catalogue.h"
#include "convert/text/notes.h"
#include "convert/text/reasons.h"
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

// Opens the box as the window's end does, and returns once it has been closed
// and has gone.
void open_and_wait(QWidget* parent, const BatchOutcomes& outcomes) {
    const QPointer<CompletionBox> box = open_completion_box(parent, outcomes);
    QTRY_VERIFY_WITH_TIMEOUT(box.isNull(), kPatienceMs);
}

// What the box showed, read while it was open.
struct ShownBox {
    bool seen = false;
    QString title;
    QString text;
    QString counts;
    QString failed_files;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString details;
    bool details_button = false;
    bool open_folder_button = false;
    // Whether showing it activates it (and so takes the keyboard).
    bool activates = true;
    // The icon's name, for screen readers.
    QString icon_name;
};

// Calls `look` with the next completion box, then closes it with its OK button.
void answer_next_box(std::function<void(CompletionBox*)> look) {
    answer_next_modal([look = std::move(look)](QWidget* modal) {
        auto* box = qobject_cast<CompletionBox*>(modal);
        QVERIFY(box != nullptr);
        look(box);
        QTest::mouseClick(box->ok_button(), Qt::LeftButton);
    });
}

ShownBox show_and_close(QWidget* parent, const BatchOutcomes& outcomes) {
    ShownBox shown;
    answer_next_box([&](CompletionBox* box) {
        shown = {true,
                 box->windowTitle(),
                 box->text(),
                 box->counts(),
                 box->failed_files(),
                 box->icon(),
                 box->details(),
                 box->details_button() != nullptr,
                 box->open_folder_button() != nullptr,
                 !box->testAttribute(Qt::WA_ShowWithoutActivating),
                 box->findChild<QLabel*>(QStringLiteral("icon"))->accessibleName()};
    });
    open_and_wait(parent, outcomes);
    return shown;
}

BatchOutcomes failures(int count) {
    BatchOutcomes outcomes;
    for (int i = 1; i <= count; ++i) {
        outcomes.push_back(outcome(JobResult::failed, "/videos/" + std::to_string(i) + ".mp4",
                                   "Invalid data found when processing input"));
    }
    return outcomes;
}

// Catches what the box asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

class CompletionBoxTest : public QObject {
    Q_OBJECT

private slots:
    void tells_what_became_of_the_batch_data();
    void tells_what_became_of_the_batch();
    void shortens_a_long_name_in_its_middle();
    void opens_the_folders_of_the_results();
    void details_of_150_failures_can_be_read();
    void asks_for_attention_from_a_window_in_the_background();
    void keeps_the_counts_on_one_line();
    void speaks_qt_s_own_words_in_chinese();
};

void CompletionBoxTest::tells_what_became_of_the_batch_data() {
    QTest::addColumn<BatchOutcomes>("outcomes");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("failed_files");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("details");
    QTest::addColumn<bool>("open_folder");
    QTest::addColumn<QString>("headline");

    QTest::newRow("one of each, problems listed in selection order")
        << BatchOutcomes{outcome(JobResult::failed, "/videos/broken.mov",
                                 "ffmpeg exited with status 1"),
                         outcome(JobResult::converted, "/videos/a.mp4"),
                         outcome(JobResult::skipped, "/videos/b.mp4"),
                         outcome(JobResult::error, "/视频/假期.mp4",
                                 "[Errno 2] No such file or directory: 'ffmpeg'")}
        << QStringLiteral("已转换 1 个，跳过 1 个，失败 1 个，无法处理 1 个。")
        << QStringLiteral("未能转换：broken.mov、假期.mp4") << QMessageBox::Warning
        << QStringLiteral(
               "/videos/broken.mov: 中文：ffmpeg exited with status 1\n"
               "/视频/假期.mp4: 中文：[Errno 2] No such file or directory: 'ffmpeg'")
        << true << QStringLiteral("转换已结束，2 个文件未能转换");
    // ffmpeg missing: nothing was converted, and the box must not read as success.
    QTest::newRow("nothing converted")
        << BatchOutcomes{outcome(JobResult::error, "/v/1.mp4", "no ffmpeg"),
                         outcome(JobResult::error, "/v/2.mp4", "no ffmpeg")}
        << QStringLiteral("已转换 0 个，无法处理 2 个。")
        << QStringLiteral("未能转换：1.mp4、2.mp4") << QMessageBox::Warning
        << QStringLiteral("/v/1.mp4: 中文：no ffmpeg\n/v/2.mp4: 中文：no ffmpeg") << false
        << QStringLiteral("转换已结束，2 个文件未能转换");
    QTest::newRow("none failed") << BatchOutcomes{outcome(JobResult::converted, "/v/1.mp4"),
                                                  outcome(JobResult::converted, "/v/2.mp4"),
                                                  outcome(JobResult::skipped, "/v/3.mp4")}
                                 << QStringLiteral("已转换 2 个，跳过 1 个。") << QString()
                                 << QMessageBox::Information << QString() << true
                                 << QStringLiteral("所有转换已完成！");
    // Five by name; "等 7 个" is how many there are in all, as Chinese reads it.
    BatchOutcomes seven = failures(6);
    seven.insert(seven.begin() + 2, outcome(JobResult::error, "/v/name too long.mp4", "long"));
    seven.push_back(outcome(JobResult::converted, "/v/ok.mp4"));
    QString seven_details;
    for (const JobOutcome& o : seven) {
        if (o.result != JobResult::converted) {
            seven_details += QString::fromStdString(o.input_path + ": " + o.reason.chinese + "\n");
        }
    }
    seven_details.chop(1);
    QTest::newRow("seven problems, five named")
        << seven << QStringLiteral("已转换 1 个，失败 6 个，无法处理 1 个。")
        << QStringLiteral("未能转换：1.mp4、2.mp4、name too long.mp4、3.mp4、4.mp4 等 7 个")
        << QMessageBox::Warning << seven_details << true
        << QStringLiteral("转换已结束，7 个文件未能转换");
    QTest::newRow("notes under their heading, after the problems")
        << BatchOutcomes{outcome(JobResult::converted, "/v/film.mkv", {},
                                 {"2 picture subtitle tracks were left out",
                                  "the attached cover was left out"}),
                         outcome(JobResult::failed, "/v/notes.mp4",
                                 "Invalid data found when processing input"),
                         outcome(JobResult::converted, "/v/b.mp4")}
        << QStringLiteral("已转换 2 个，失败 1 个。") << QStringLiteral("未能转换：notes.mp4")
        << QMessageBox::Warning
        << QStringLiteral(
               "/v/notes.mp4: 中文：Invalid data found when processing input\n"
               "\n"
               "附注：\n"
               "/v/film.mkv: 中文：2 picture subtitle tracks were left out\n"
               "/v/film.mkv: 中文：the attached cover was left out")
        << true << QStringLiteral("转换已结束，1 个文件未能转换");
    // The program's own words in the window's language; ffmpeg's and the
    // system's follow as they are.
    QTest::newRow("the program's own reasons and notes")
        << BatchOutcomes{{JobResult::failed,
                          "/v/full.mp4",
                          "/v/full.webm",
                          reasons::disk_full("No space left on device"),
                          {}},
                         {JobResult::failed,
                          "/v/cut.mp4",
                          "/v/cut.webm",
                          reasons::source_ends_early(0.94, 2.0),
                          {}},
                         {JobResult::converted,
                          "/v/film.mkv",
                          "/v/film.webm",
                          {},
                          {notes::audio_mixed_down(2, 16)}}}
        << QStringLiteral("已转换 1 个，失败 2 个。")
        << QStringLiteral("未能转换：full.mp4、cut.mp4") << QMessageBox::Warning
        << QStringLiteral(
               "/v/full.mp4: 磁盘已满（No space left on device）\n"
               "/v/cut.mp4: 源文件提前结束：已转换 0.94 秒，共 2.00 秒\n"
               "\n"
               "附注：\n"
               "/v/film.mkv: 第 2 条音轨已从 16 声道缩混为 7.1（Opus 最多支持 8 个声道）")
        << true << QStringLiteral("转换已结束，2 个文件未能转换");
    // Nothing went wrong, but the details still tell what was left out.
    QTest::newRow("notes alone")
        << BatchOutcomes{outcome(JobResult::converted, "/v/film.mkv", {},
                                 {"2 picture subtitle tracks were left out"})}
        << QStringLiteral("已转换 1 个。") << QString() << QMessageBox::Information
        << QStringLiteral("附注：\n/v/film.mkv: 中文：2 picture subtitle tracks were left out")
        << true << QStringLiteral("所有转换已完成！");
    // A stopped batch is what the user asked for, not a failure: told as a
    // stop, with the information icon; nothing was written, so there is no
    // folder to open.
    QTest::newRow("stopped batch, nothing written")
        << BatchOutcomes{outcome(JobResult::skipped, "/v/1.mp4"),
                         outcome(JobResult::not_started, "/v/2.mp4"),
                         outcome(JobResult::not_started, "/v/3.mp4")}
        << QStringLiteral("已转换 0 个，跳过 1 个，未开始 2 个。") << QString()
        << QMessageBox::Information << QString() << false << QStringLiteral("转换已停止");
    QTest::newRow("stopped batch")
        << BatchOutcomes{outcome(JobResult::converted, "/v/1.mp4"),
                         outcome(JobResult::stopped, "/v/2.mp4"),
                         outcome(JobResult::not_started, "/v/3.mp4"),
                         outcome(JobResult::not_started, "/v/4.mp4")}
        << QStringLiteral("已转换 1 个，已停止 1 个，未开始 2 个。") << QString()
        << QMessageBox::Information << QString() << true << QStringLiteral("转换已停止");
}

void CompletionBoxTest::tells_what_became_of_the_batch() {
    QFETCH(BatchOutcomes, outcomes);
    QFETCH(QString, counts);
    QFETCH(QString, failed_files);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, details);
    QFETCH(bool, open_folder);
    QFETCH(QString, headline);

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, kPatienceMs));
    const ShownBox shown = show_and_close(&window, outcomes);

    QVERIFY(shown.seen);
    QCOMPARE(shown.title, QStringLiteral("完成"));
    QCOMPARE(shown.text, headline);
    QCOMPARE(shown.counts, counts);
    QCOMPARE(shown.failed_files, failed_files);
    QCOMPARE(shown.icon, icon);
    QCOMPARE(shown.icon_name,
             icon == QMessageBox::Warning ? QStringLiteral("警告") : QStringLiteral("信息"));
    QCOMPARE(shown.details, details);
    QCOMPARE(shown.details_button, !details.isEmpty());
    QCOMPARE(shown.open_folder_button, open_folder);
    // In front of the user: the box takes the keyboard, as a message box does.
    QVERIFY(shown.activates);
}

// The main text is no place for a 200-character name; the details have it whole.
void CompletionBoxTest::shortens_a_long_name_in_its_middle() {
    const std::string name = "holiday-" + std::string(200, 'x') + "-final.mp4";
    const ShownBox shown =
        show_and_close(nullptr, {outcome(JobResult::failed, "/v/" + name, "why"),
                                 outcome(JobResult::failed, "/v/short.mp4", "why")});
    QVERIFY2(shown.failed_files.startsWith(QStringLiteral("未能转换：holiday-x")),
             qPrintable(shown.failed_files));
    QVERIFY2(shown.failed_files.endsWith(QStringLiteral("x-final.mp4、short.mp4")),
             qPrintable(shown.failed_files));
    QVERIFY2(shown.failed_files.contains(QChar(0x2026)), qPrintable(shown.failed_files));
    QVERIFY(shown.failed_files.size() < 100);
    QVERIFY(shown.details.contains(QString::fromStdString(name)));
}

void CompletionBoxTest::opens_the_folders_of_the_results() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    bool open_after_click = false;
    answer_next_box([&](CompletionBox* box) {
        QVERIFY(box->open_folder_button() != nullptr);
        QCOMPARE(box->open_folder_button()->text(), QStringLiteral("打开所在文件夹"));
        QTest::mouseClick(box->open_folder_button(), Qt::LeftButton);
        // The details stay there to be read.
        open_after_click = box->isVisible();
    });
    open_and_wait(nullptr, {outcome(JobResult::failed, "/videos/broken.mov", "why"),
                            outcome(JobResult::skipped, "/elsewhere/old.mp4"),
                            outcome(JobResult::converted, "/videos/2024/假期.mp4"),
                            outcome(JobResult::converted, "/other/b.mp4")});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Without a file manager to select them (no session bus here), every
    // result's folder, in the order chosen.
    QCOMPARE(catcher.opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/videos/2024")),
                                          QUrl::fromLocalFile(QStringLiteral("/other"))}));
    QVERIFY(open_after_click);
}

// A pane of 250×95 px that cannot grow made 150 failures some 900 wrapped
// lines. Now each file keeps one line, the box opens large enough for many of
// them and grows with its window.
void CompletionBoxTest::details_of_150_failures_can_be_read() {
    bool seen = false;
    answer_next_box([&](CompletionBox* box) {
        seen = true;
        QPlainTextEdit* pane = box->details_pane();
        QVERIFY(pane != nullptr);
        QVERIFY(pane->isHidden());
        // Compact, it keeps the size of its texts, as a message box does.
        QCOMPARE(box->minimumSize(), box->maximumSize());
        QTest::mouseClick(box->details_button(), Qt::LeftButton);
        QVERIFY(pane->isVisible());
        QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(pane->blockCount(), 150);
        QTRY_VERIFY_WITH_TIMEOUT(
            pane->viewport()->height() >= 15 * pane->fontMetrics().lineSpacing(), kPatienceMs);
        // The longest line fits without scrolling sideways.
        QTRY_VERIFY_WITH_TIMEOUT(
            pane->viewport()->width() >=
                pane->fontMetrics().horizontalAdvance(pane->toPlainText().section('\n', 0, 0)),
            kPatienceMs);
        const QSize pane_before = pane->size();
        QVERIFY(box->maximumHeight() > box->height() + 200);
        box->resize(box->width() + 120, box->height() + 200);
        QTRY_COMPARE_WITH_TIMEOUT(pane->size(), pane_before + QSize(120, 200), kPatienceMs);
        // Hidden again, it is compact again.
        QTest::mouseClick(box->details_button(), Qt::LeftButton);
        QVERIFY(pane->isHidden());
        QCOMPARE(box->minimumSize(), box->maximumSize());
    });
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, kPatienceMs));
    open_and_wait(&window, failures(150));
    QVERIFY(seen);
}

// The offscreen platform ignores alerts, so nothing here can observe one; the
// box, which must not take the keyboard from the window in front, is asked to
// show without activation. (Under a real window manager: the smoke test
// box_leaves_the_keyboard_test.)
void CompletionBoxTest::asks_for_attention_from_a_window_in_the_background() {
    QWidget window;
    QVERIFY(!window.isActiveWindow());
    const ShownBox shown = show_and_close(&window, {outcome(JobResult::converted, "/v/1.mp4")});
    QVERIFY(shown.seen);
    QVERIFY(!shown.activates);
}

// Chinese may break between any two characters; the box used to, mid-phrase.
void CompletionBoxTest::keeps_the_counts_on_one_line() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, kPatienceMs));
    int counts_height = 0;
    int line_height = 0;
    answer_next_box([&](CompletionBox* box) {
        auto* counts = box->findChild<QLabel*>(QStringLiteral("counts"));
        QVERIFY(counts != nullptr);
        counts_height = counts->contentsRect().height();
        // The same text in a label that never wraps: one line, in whatever
        // fonts the Chinese falls back to.
        QLabel one_line(counts->text());
        one_line.setFont(counts->font());
        line_height = one_line.sizeHint().height();
    });
    // Every outcome at once: the longest counts line there is.
    open_and_wait(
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
    QVERIFY(QTest::qWaitForWindowActive(&window, kPatienceMs));
    QString ok;
    QString show_details;
    QString hide_details;
    answer_next_box([&](CompletionBox* box) {
        ok = box->ok_button()->text();
        show_details = box->details_button()->text();
        QTest::mouseClick(box->details_button(), Qt::LeftButton);
        hide_details = box->details_button()->text();
    });
    open_and_wait(&window, {outcome(JobResult::failed, "/v/1.mp4", "why")});
    QCOMPARE(ok, QStringLiteral("确定"));
    QCOMPARE(show_details, QStringLiteral("显示详情..."));
    QCOMPARE(hide_details, QStringLiteral("隐藏详情..."));
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CompletionBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "completion_box_test.moc"
