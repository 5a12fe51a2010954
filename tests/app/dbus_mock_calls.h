#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QVariantList>
#include <QtDebug>

// The arguments of every call of `method` that python3-dbusmock's object at
// service and path has received so far, in order, each unwrapped from its
// D-Bus variant. A blocking call on the session bus connection the program
// sends on: the bus keeps one connection's messages in order, so whatever was
// sent before has been received by the time this is answered.
inline QList<QVariantList> mock_method_calls(const QString& service, const QString& path,
                                             const QString& method) {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                       QStringLiteral("GetMethodCalls"))
        << method);
    QList<QVariantList> found;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "GetMethodCalls:" << reply.errorMessage();
        return found;
    }
    const auto calls = reply.arguments().at(0).value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        quint64 timestamp = 0;
        QVariantList args;
        calls.beginStructure();
        calls >> timestamp >> args;
        calls.endStructure();
        for (QVariant& arg : args) {
            if (arg.canConvert<QDBusVariant>()) {
                arg = arg.value<QDBusVariant>().variant();
            }
        }
        found << args;
    }
    calls.endArray();
    return found;
}
