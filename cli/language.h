// The one language of a run's messages: Russian under a Russian locale,
// English otherwise, from Qt's translation files built into the program.
// Every text bgk prints for a person is written in English, or, where the
// windows show it too, in Russian, and translated into the other language.
#pragma once

#include <QString>
#include <QStringList>

enum class Language { English, Russian };

// `messagesLocale` as platform::messagesLocale() gives it, `uiLanguages` the
// user's languages in order of preference (QLocale::uiLanguages: LANGUAGE,
// then LC_ALL, LC_MESSAGES, LANG; on Windows the user's interface language).
// The C locale is English whatever LANGUAGE says, as the C library's own
// messages (strerror) are; otherwise the first of Russian and English in
// the list, and English when neither is there.
Language messagesLanguage(const QString& messagesLocale, const QStringList& uiLanguages);

// This system's choice.
Language systemLanguage();

// Loads the translations into that language; false when they could not be
// loaded (the texts then stay as written).
bool useLanguage(Language language);
