#include "app/progress_bar_accessible.h"

#include <QAccessibleWidget>
#include <QProgressBar>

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

    // The numbers beside the words, for tools that read a share.
    QVariant currentValue() const override { return bar()->value(); }
    // Read-only, as Qt's own interface for a bar is.
    void setCurrentValue(const QVariant& /*value*/) override {}
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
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
    return nullptr;
}

}  // namespace

void read_progress_bars_as_text() {
    QAccessible::installFactory(progress_bar_interface);
}
