#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#ifdef QUILLMERE_OWN_QT_CATALOGUES
// The catalogues are a resource of a static library, registered by hand.
static void RegisterOwnCatalogues() { Q_INIT_RESOURCE(qt_catalogues); }
#endif

namespace quillmere::app {

QtTranslations::QtTranslations(const QLocale& locale) {
    if (!Install(locale, DefaultFolder()) && !OwnFolder().isEmpty()) Install(locale, OwnFolder());
}

QtTranslations::QtTranslations(const QLocale& locale, const QString& folder) { Install(locale, folder); }

bool QtTranslations::Install(const QLocale& locale, const QString& folder) {
    // qtbase holds every text of the widgets this program shows.
    if (translator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        installed_ = QCoreApplication::installTranslator(&translator_);
    }
    return installed_;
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

QString QtTranslations::OwnFolder() {
#ifdef QUILLMERE_OWN_QT_CATALOGUES
    static const bool registered = (RegisterOwnCatalogues(), true);
    (void)registered;
    return QStringLiteral(":/quillmere/translations");
#else
    return {};
#endif
}

}  // namespace quillmere::app
