/*
 * Makes French the default locale and installs French catalogues from Qt's own translations
 * directory; a catalogue that does not load is deleted and passed over, leaving its texts
 * untranslated.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orvalis {

void install_french_translations(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_fr", "qtmultimedia_fr"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(catalogue), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace orvalis
