/*
 * Tries two folders in turn for Qt's Chinese catalogue and installs the first that loads.
 */
#include "app/desktop/qt_catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void load_qt_chinese(QCoreApplication& application) {
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/translations"),
    };
    auto* translator = new QTranslator(&application);
    for (const QString& folder : folders) {
        // qt_zh_CN names its parts (qtbase_zh_CN, ...), which load from the
        // same folder.
        if (translator->load(QStringLiteral("qt_zh_CN"), folder)) {
            // Installing does not pass ownership: the translator lives on as a child of the
            // application, and is deleted below only when neither folder had the catalogue.
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}
