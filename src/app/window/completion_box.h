#pragma once

#include <QDialog>
#include <QMessageBox>

#include "convert/job/job_outcome.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The modal box at the end of a batch. It looks like a message box: the fixed
// "done" texts, a line with the counts of each outcome and, when any file
// failed or could not be processed, the warning icon and the first of those
// files by name. Its details list each such file with its reason, then the
// notes on any file under their own heading; shown, they make the box
// resizable, so that hundreds of lines can be read. When results were written,
// a button shows them in the file manager, selected, folder by folder.
class CompletionBox : public QDialog {
    Q_OBJECT

public:
    CompletionBox(const BatchOutcomes& outcomes, QWidget* parent);

    QMessageBox::Icon icon() const { return icon_; }
    QString text() const;
    QString counts() const;
    // The files that failed or could not be processed, by name; empty when
    // none did.
    QString failed_files() const;
    // Empty when there are no details.
    QString details() const;
    QPushButton* ok_button() const { return ok_; }
    // Null when there is nothing to show.
    QPushButton* details_button() const { return details_button_; }
    QPushButton* open_folder_button() const { return open_folder_; }
    // The details' pane, hidden until the details button shows it.
    QPlainTextEdit* details_pane() const { return details_pane_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show_details(bool shown);

    QMessageBox::Icon icon_;
    QLabel* text_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* failed_files_ = nullptr;
    QString failed_files_text_;
    QPlainTextEdit* details_pane_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* details_button_ = nullptr;
    QPushButton* open_folder_ = nullptr;
};

// Shows the box and returns it at once, without waiting: it reports its
// closing with QDialog::finished and deletes itself then. Over an active
// window it is application-modal; when parent's window is not the active one,
// the user has most likely turned to something else: the window asks for
// attention, and the box shows without being activated.
CompletionBox* open_completion_box(QWidget* parent, const BatchOutcomes& outcomes);
