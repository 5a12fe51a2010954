#pragma once

#include <QElapsedTimer>
#include <QObject>

class QAbstractButton;

// Keeps a button that has just changed its meaning from taking the keys that
// were meant for its old one: for kQuiet after arm(), Return, Enter and Space
// on it do nothing. A person pressing Return a few times to start a batch
// must not find the next press asking to stop it. Clicks still work.
class EarlyKeyGuard : public QObject {
public:
    static constexpr qint64 kQuietMs = 1000;

    explicit EarlyKeyGuard(QAbstractButton* button);

    void arm();
    // Whether `key`, pressed `since_arm_ms` after arm(), is kept from the button.
    static bool holds(int key, qint64 since_arm_ms);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer armed_;
};
