#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace quillmere::app {

QtTranslations::QtTranslations(const QLocale& locale, const QString& folder) {
    // qtbase holds every text of the widgets this program shows.
    if (translator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        installed_ = QCoreApplication::installTranslator(&translator_);
    }
}

QtTranslations::~QtTranslations() {
    if (installed_) QCoreApplication::removeTranslator(&translator_);
}

QString QtTranslations::DefaultFolder() {
    // Qt 6 renamed the call; Qt 5.15 (Debian 11) has only the old name.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

}  // namespace quillmere::app
