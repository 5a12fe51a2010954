#pragma once

#include <functional>

class QMessageBox;
class QWidget;

// Asks, in a box over parent's window, whether to stop the running batch
// (停止) or let it go on (继续转换: the default, Esc and the box's close
// button). Returns the box at once; it deletes itself once closed. Once
// closed, it calls `stop` when the answer is 停止, and `go_on` when it was
// closed in any other way: once, either one.
QMessageBox* ask_stop_question(QWidget* parent, std::function<void()> stop,
                               std::function<void()> go_on);
