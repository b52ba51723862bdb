// bgk's translation files: every text the sources mark has a finished
// translation in the other language, with the same placeholders and line
// breaks, and the program carries them as the files say.
#include "language.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#if !defined(BGK_LUPDATE) || !defined(BGK_TRANSLATIONS_DIR) || !defined(BGK_TEXTS_IN_ENGLISH) ||   \
    !defined(BGK_TEXTS_IN_RUSSIAN)
#error "the translation files and their sources must be named (see tests/CMakeLists.txt)"
#endif

namespace {

// One entry of a .ts file. Context and source together identify it: the same source text may stand
// in two contexts with different translations.
struct Message
{
    QString context;
    QString source;
    QString translation;
    // True when the translation element carries no type attribute; an entry marked "unfinished" is
    // kept in the list with false here.
    bool finished = false;
};

// The messages of a .ts file, those marked gone left out.
QList<Message> messagesOf(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return {};
    }
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message m;
    bool gone = false;
    // Just the opening tags matter: readElementText() takes the text and moves past the closing
    // tag. A parse error also ends the loop, since atEnd() then returns true.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // In a .ts file the name stands in the context element ahead of its messages, so it is
        // remembered for all that follow until the next name.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starting from a fresh entry keeps the text of the previous message from leaking into
            // this one.
            m = Message{context, QString(), QString(), false};
        } else if (xml.name() == QLatin1String("source")) {
            m.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QStringView type = xml.attributes().value(QLatin1String("type"));
            // Entries of both types belong to texts that have left the sources. "unfinished" is
            // not among them, so such an entry stays and can be reported as untranslated.
            gone = type == QLatin1String("vanished") || type == QLatin1String("obsolete");
            m.finished = type.isEmpty();
            m.translation = xml.readElementText();
            if (!gone)
                messages << m;
        }
    }
    // What was read before the error is still returned, so a caller must look at the error and not
    // just at the list.
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return messages;
}

// One character from U+0400 to U+04FF is enough. A text without letters, such as "%1", counts as
// not Cyrillic.
bool cyrillic(const QString& text)
{
    static const QRegularExpression letter(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(letter);
}

// Sorted and without repeats, so a translation may reorder or repeat its values: "%2 of %1" and
// "%1: %2, %1" both give "%1", "%2".
QStringList placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QStringList found;
    for (const QRegularExpressionMatch& m : marker.globalMatch(text))
        found << m.captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

// One language's file with all a test needs to judge it. When error is empty, messages holds at
// least one entry.
struct TranslationFile
{
    QString file;        // bgk_ru.ts
    QStringList sources; // the files whose marked texts it translates
    bool intoRussian;
    QList<Message> messages; // as the file holds them
    QString error;           // why they could not be read
};

// Builds the path and the source list from the names the build passes in; the sources come as one
// string split at '|'. A code other than "ru" is handled as a translation into English.
TranslationFile translationFile(const QString& code)
{
    const bool ru = code == QStringLiteral("ru");
    TranslationFile t{QStringLiteral(BGK_TRANSLATIONS_DIR "/bgk_%1.ts").arg(code),
                      QString::fromUtf8(ru ? BGK_TEXTS_IN_ENGLISH : BGK_TEXTS_IN_RUSSIAN)
                          .split(u'|', Qt::SkipEmptyParts),
                      ru,
                      {},
                      {}};
    t.messages = messagesOf(t.file, &t.error);
    // A file that parses but holds no entries is an error too; otherwise the loops over messages
    // would pass without checking anything, and first() would have nothing to return.
    if (t.error.isEmpty() && t.messages.isEmpty())
        t.error = t.file + QStringLiteral(": no texts");
    return t;
}

QString shown(const Message& m) { return m.context + QStringLiteral(": \"") + m.source + u'"'; }

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test does not run functions ending in _data as tests, so this one serves as the shared
    // table for the three tests below, giving each a row per language.
    void eachLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("Russian") << "ru";
        QTest::newRow("English") << "en";
    }

    // The texts the sources mark now, as lupdate finds them, against the
    // file: a text added or changed without its translation fails here,
    // and so does a translation left for a text that is gone.
    void everyMarkedTextIsTranslated_data() { eachLanguage_data(); }
    // Lets lupdate refresh a copy of the file, then compares both ways: the copy shows what lacks
    // a translation, the file itself what is left over.
    void everyMarkedTextIsTranslated()
    {
        QFETCH(QString, code);
        const TranslationFile lang = translationFile(code);
        // lupdate rewrites the file it is given, so it works in a temporary directory that is
        // removed when the test ends.
        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
        QVERIFY(QFile::copy(lang.file, fresh));
        // The copy takes over the permissions of the original; from a read-only source tree it
        // could not be written otherwise.
        QFile::setPermissions(fresh, QFile::ReadOwner | QFile::WriteOwner);
        QProcess lupdate;
        // With both channels merged, the failure message below also shows what lupdate wrote to
        // its error output.
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        // Translations already in the copy are kept, new texts are added as unfinished, and
        // -no-obsolete drops the entries whose text is gone.
        lupdate.start(QStringLiteral(BGK_LUPDATE),
                      QStringList{"-silent", "-no-obsolete", "-locations", "none"} + lang.sources +
                          QStringList{"-ts", fresh});
        // Up to two minutes; this is also false when lupdate could not be started.
        QVERIFY(lupdate.waitForFinished(120000));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

        QString error;
        const QList<Message> now = messagesOf(fresh, &error);
        QVERIFY2(error.isEmpty() && lang.error.isEmpty(), qPrintable(error + lang.error));
        QVERIFY(!now.isEmpty());
        QStringList untranslated;
        for (const Message& m : now)
            if (!m.finished || m.translation.isEmpty())
                untranslated << shown(m);
        QVERIFY2(
            untranslated.isEmpty(),
            qPrintable(QStringLiteral("without a translation in %1 (cmake --build build --target "
                                      "bgk_update_translations, then translate):\n")
                           .arg(lang.file) +
                       untranslated.join(u'\n')));
        // The separator U+001F keeps the two parts apart: without it, context "A" with source "Bc"
        // and context "AB" with source "c" would give the same key.
        QSet<QString> marked;
        for (const Message& m : now)
            marked << m.context + u'\x1f' + m.source;
        QStringList stale;
        for (const Message& m : lang.messages)
            if (!marked.contains(m.context + u'\x1f' + m.source))
                stale << shown(m);
        QVERIFY2(stale.isEmpty(),
                 qPrintable(QStringLiteral("no longer in the sources:\n") + stale.join(u'\n')));
    }

    // A translation is in the other language, names the same values and
    // keeps the line breaks the program joins the texts by.
    void translationsFitTheirTexts_data() { eachLanguage_data(); }
    void translationsFitTheirTexts()
    {
        QFETCH(QString, code);
        const TranslationFile lang = translationFile(code);
        QVERIFY2(lang.error.isEmpty(), qPrintable(lang.error));
        // The number of line breaks, and whether a break or a space stands at either end. " a\nb"
        // gives 1, false, false, true, false, and its translation must give the same.
        const auto edges = [](const QString& t) {
            return std::make_tuple(t.count(u'\n'), t.startsWith(u'\n'), t.endsWith(u'\n'),
                                   t.startsWith(u' '), t.endsWith(u' '));
        };
        for (const Message& m : lang.messages) {
            // bgk_ru.ts holds texts written in English, bgk_en.ts those
            // written in Russian.
            QVERIFY2(cyrillic(m.source) != lang.intoRussian, qPrintable(shown(m)));
            // At least one Cyrillic letter is required in a Russian translation and none is
            // allowed in an English one.
            QVERIFY2(cyrillic(m.translation) == lang.intoRussian,
                     qPrintable(shown(m) + " -> " + m.translation));
            QVERIFY2(placeholders(m.source) == placeholders(m.translation),
                     qPrintable(shown(m) + " -> " + m.translation));
            QVERIFY2(edges(m.source) == edges(m.translation),
                     qPrintable(shown(m) + " -> " + m.translation));
        }
    }

    // The program carries the files' translations, whatever is installed
    // where.
    void builtIntoTheProgram_data() { eachLanguage_data(); }
    void builtIntoTheProgram()
    {
        QFETCH(QString, code);
        const TranslationFile lang = translationFile(code);
        QVERIFY2(lang.error.isEmpty(), qPrintable(lang.error));
        QTranslator built;
        // The ":/" path reads from the resources compiled into the program, so a .qm file on disk
        // cannot stand in for them.
        QVERIFY(built.load(QStringLiteral(":/i18n/bgk_%1.qm").arg(code)));
        // This translator is not installed, so it is asked directly. It returns an empty string
        // for a text it lacks, which then differs from the file's translation.
        for (const Message& m : lang.messages)
            QCOMPARE(built.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData()),
                     m.translation);
        // And the program's choice loads it.
        QVERIFY(useLanguage(lang.intoRussian ? Language::Russian : Language::English));
        // An entry is sure to exist here, because an empty list was already reported through
        // error.
        const Message& first = lang.messages.first();
        QCOMPARE(QCoreApplication::translate(first.context.toUtf8().constData(),
                                             first.source.toUtf8().constData()),
                 first.translation);
        // After the switch the same text must come back as written: translate() returns its source
        // when no installed translator knows it, so a translator left over from the first choice
        // would show here.
        QVERIFY(useLanguage(lang.intoRussian ? Language::English : Language::Russian));
        QCOMPARE(QCoreApplication::translate(first.context.toUtf8().constData(),
                                             first.source.toUtf8().constData()),
                 first.source);
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
