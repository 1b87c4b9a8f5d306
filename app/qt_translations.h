#pragma once
// Qt's own texts (the buttons of a message box, the folder chooser) in the
// operator's language: Qt's translation catalogue for a locale, installed
// for as long as this object lives.

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace quillmere::app {

class QtTranslations {
public:
    // Installs Qt's catalogue for the locale's languages from the folder Qt's
    // translations are installed in or, where Qt has none for the language
    // (Qt 5.15 has no Simplified Chinese one), from the program's own. A
    // locale with no catalogue (English) installs nothing.
    explicit QtTranslations(const QLocale& locale);
    // The same from the given folder only.
    QtTranslations(const QLocale& locale, const QString& folder);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    bool installed() const { return installed_; }

    static QString DefaultFolder();
    // The program's own catalogues of Qt's texts, built in where the Qt it is
    // built with lacks some; empty where it lacks none.
    static QString OwnFolder();

private:
    bool Install(const QLocale& locale, const QString& folder);

    QTranslator translator_;
    bool installed_ = false;
};

}  // namespace quillmere::app
