/*
 * Picks the language of the program's messages and loads its translation: systemLanguage passes
 * the system's settings to messagesLanguage, which decides from its arguments alone, and
 * useLanguage installs the translation for a given language.
 */
#include "language.h"

#include "platform.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

Language messagesLanguage(const QString& messagesLocale, const QStringList& uiLanguages)
{
    // Encoding and modifier are cut off first, so "C.UTF-8" counts as "C" and gives English
    // whatever uiLanguages lists.
    const QString locale = messagesLocale.section(u'.', 0, 0).section(u'@', 0, 0);
    if (locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return Language::English;
    // List order decides: "de-DE", "ru-RU", "en-US" passes over German and gives Russian.
    for (const QString& language : uiLanguages) {
        const QString code = language.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (code == QLatin1String("ru"))
            return Language::Russian;
        if (code == QLatin1String("en"))
            return Language::English;
    }
    return Language::English;
}

Language systemLanguage()
{
    return messagesLanguage(platform::messagesLocale(), QLocale::system().uiLanguages());
}

bool useLanguage(Language language)
{
    // Built into the program (cli/CMakeLists.txt): no install path matters.
    static QTranslator translator;
    // Removed before loading, so a failed load leaves no translation from an earlier call
    // installed.
    QCoreApplication::removeTranslator(&translator);
    const QString file = language == Language::Russian ? QStringLiteral(":/i18n/bgk_ru.qm")
                                                       : QStringLiteral(":/i18n/bgk_en.qm");
    return translator.load(file) && QCoreApplication::installTranslator(&translator);
}
