#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/desktop/videos_from_drop.h"
#include "app/texts/window_texts.h"
#include "app/window/file_states.h"
#include "app/window/video_converter_app.h"

namespace {

// Qt's own dialog takes the rows selected in its list before the names in its
// name field, and selects only rows that its filter shows: typing
// "a.mp4" "notes.txt" would choose a.mp4 alone, without a word. Here what the
// person typed is the choice: once the field holds other names than the
// selected rows, the selection is dropped and Qt takes the typed names, each
// checked by Qt (a missing one is refused with its own message, the dialog
// staying open).
//
// No Q_OBJECT: Qt hands the dialog to the platform's native one (macOS's
// always) only while its class name is QFileDialog's, and the native dialog
// has no such field.
class VideoFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        // Named in Qt's own form since Qt 4; without them, Qt's rules stand.
        auto* name_field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* rows = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (name_field != nullptr && rows != nullptr && !name_field->text().isEmpty() &&
            name_field->text() != field_text(rows->selectionModel()->selectedRows())) {
            rows->selectionModel()->clearSelection();
        }
        QFileDialog::accept();
    }

private:
    // What Qt writes into the name field for the selected rows: the files'
    // names, each quoted when there are several. Compared as a whole, so that
    // a name that holds a quote, which the typed form cannot carry, still
    // passes as the selection it is.
    static QString field_text(const QModelIndexList& selected) {
        QStringList names;
        for (const QModelIndex& row : selected) {
            const auto* model = qobject_cast<const QFileSystemModel*>(row.model());
            if (model == nullptr || !model->isDir(row)) {
                names << row.data().toString();
            }
        }
        if (names.size() > 1) {
            for (QString& name : names) {
                name = QLatin1Char('"') + name + QLatin1Char('"');
            }
        }
        return names.join(QLatin1Char(' '));
    }
};

}  // namespace

void VideoConverterApp::select_files() {
    // Qt's own dialog keeps its history and layout in ~/.config/QtProject.conf
    // as it goes; this program keeps no state, so they go to a folder that is
    // gone with the dialog. (No effect on macOS, whose dialog is the system's.)
    const QTemporaryDir forgotten;
    if (forgotten.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, forgotten.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, forgotten.path());
    }
    // Where the person last was, for the rest of the run (kept in memory
    // only); at first, their videos, where a choice most likely begins.
    QString start = dialog_folder_;
    if (!QFileInfo(start).isDir()) {
        start = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    }
    std::vector<std::string> files;
    {
        VideoFileDialog dialog(root, window_texts::kDialogTitle,
                               QFileInfo(start).isDir() ? start : QString(),
                               window_texts::kVideoFilter);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        const int answer = dialog.exec();
        // Also after a cancel: the person went there.
        dialog_folder_ = dialog.directory().absolutePath();
        if (answer == QDialog::Accepted) {
            // URLs rather than names: a dialog that speaks URLs (the desktop
            // portal's) keeps the bytes of a name that is not UTF-8, which
            // the engine hands to the file system and ffmpeg unchanged.
            for (const QUrl& url : dialog.selectedUrls()) {
                if (std::string path = local_path(url); !path.empty()) {
                    files.push_back(std::move(path));
                }
            }
        }
    }
    // A cancelled dialog returns nothing: an earlier choice stays as it was.
    choose_files(std::move(files));
}

bool VideoConverterApp::choose_files(std::vector<std::string> files) {
    const std::size_t offered = files.size();
    offered_ = std::move(files);
    handle(BatchLife::Event::choose, {.files = offered});
    // Taken, they have left the offer.
    const bool taken = offered > 0 && offered_.empty();
    offered_.clear();
    return taken;
}

void VideoConverterApp::show_chosen() {
    convert_button->setEnabled(true);
    label->setText(window_texts::kChosen.arg(video_files.size()));
    file_states_->reset(video_files);
    // The next step is the start; Enter takes it.
    convert_button->setFocus();
}
