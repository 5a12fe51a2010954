#include "app/window/stop_question.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/texts/window_texts.h"

QMessageBox* ask_stop_question(QWidget* parent, std::function<void()> stop,
                               std::function<void()> go_on) {
    auto* box = new QMessageBox(QMessageBox::Question, window_texts::kStopTitle,
                                window_texts::kStopQuestion, QMessageBox::NoButton, parent);
    QPushButton* stop_button = box->addButton(window_texts::kStopConfirm, QMessageBox::AcceptRole);
    QPushButton* go_on_button = box->addButton(window_texts::kStopCancel, QMessageBox::RejectRole);
    // Throwing work away is never what Enter does: 停止 must be chosen.
    box->setDefaultButton(go_on_button);
    box->setEscapeButton(go_on_button);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Once: a box may report its end again when it is closed after its answer.
    QObject::connect(box, &QDialog::finished, box,
                     [box, stop_button, stop = std::move(stop), go_on = std::move(go_on),
                      answered = false]() mutable {
                         if (answered) {
                             return;
                         }
                         answered = true;
                         if (box->clickedButton() == stop_button) {
                             stop();
                         } else {
                             go_on();
                         }
                     });
    // Window-modal and without a loop of its own: the batch's progress goes on
    // being shown behind it, and its end can close it.
    box->open();
    return box;
}
