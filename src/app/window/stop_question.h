#pragma once

#include <functional>

class QMessageBox;
class QWidget;

// Asks, in a box over parent's window, whether to stop the running batch
// (停止) or let it go on (继续转换: the default, Esc and the box's close
// button). Returns the box at once; it deletes itself once closed. `stop` is
// called once the answer is 停止, and only then: not when the box is closed in
// any other way.
QMessageBox* ask_stop_question(QWidget* parent, std::function<void()> stop);
