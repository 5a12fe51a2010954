#include "app/window/progress_bar_accessible.h"

#include <QAccessibleWidget>
#include <QProgressBar>
#include <QVariant>

namespace {

class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(QProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value && !bar()->text().isEmpty()) {
            return bar()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    // The numbers beside the words, for tools that read a share (AT-SPI has
    // no words for a value): the percentage the caption shows, whatever the
    // bar's steps, and so its events as the percentage moves.
    QVariant currentValue() const override {
        const int span = bar()->maximum() - bar()->minimum();
        return span <= 0 ? 0 : (bar()->value() - bar()->minimum()) * 100 / span;
    }
    // Read-only, as Qt's own interface for a bar is: the Increase and
    // Decrease that Qt's AT-SPI bridge lists for any value do nothing.
    void setCurrentValue(const QVariant& /*value*/) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    QProgressBar* bar() const { return static_cast<QProgressBar*>(widget()); }
};

QAccessibleInterface* progress_bar_interface(const QString& class_name, QObject* object) {
    // Asked for each class of the object, most derived first; Qt's own
    // interface answers for QProgressBar only after the factories installed.
    if (class_name == QLatin1String("QProgressBar")) {
        if (auto* bar = qobject_cast<QProgressBar*>(object)) {
            return new ProgressBarAccessible(bar);
        }
    }
    // The program's window is a plain widget, which Qt reads as a mere
    // filler: to screen readers it is the application's frame.
    if (class_name == QLatin1String("QWidget") && object->isWidgetType() &&
        object->property(kMainWindowProperty).toBool()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void read_progress_bars_as_text() {
    QAccessible::installFactory(progress_bar_interface);
}
