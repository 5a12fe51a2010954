#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include "app/desktop/videos_from_drop.h"

// Takes the files the desktop asks the program to open (QFileOpenEvent: macOS
// sends one for each file opened with the program from the Finder or dropped
// on its Dock icon) as the selection, by the rules of a drop. Installed on the
// application object, since the events come to it, also before any window
// exists.
class FileOpenFilter : public QObject {
public:
    explicit FileOpenFilter(TakeSelection take_selection, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take_pending();

    TakeSelection take_selection_;
    // Files opened together come as one event each, in a row: they are
    // gathered and become one selection, not a series of one-file selections
    // that each replaces the one before.
    QList<QUrl> pending_;
};
