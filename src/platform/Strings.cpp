/*
 * Picks the app's language from a locale and wires it in. The app's own texts come from a JSON
 * table in the resources and are looked up through Texts. Qt's own strings come from a Qt
 * translator installed on the application. Only English and Simplified Chinese are offered, and
 * install can be called again to switch, which replaces the earlier translator.
 */
#include "Strings.h"

#include "Texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

QStringList Strings::languages()
{
    return {QStringLiteral("en"), QStringLiteral("zh_CN")};
}

// A missing file or JSON that is not an object gives an empty table. Non-string values are
// skipped, so looking up those keys gives a default-constructed QString.
QHash<QString, QString> Strings::table(const QString &language)
{
    QHash<QString, QString> texts;
    QFile file(QStringLiteral(":/strings/%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isString())
            texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

QString Strings::languageFor(const QLocale &locale)
{
    // Chinese in any script except Traditional gets zh_CN, including locales with no script given.
    // Traditional Chinese and every other language get en.
    if (locale.language() == QLocale::Chinese && locale.script() != QLocale::TraditionalChineseScript)
        return QStringLiteral("zh_CN");
    return QStringLiteral("en");
}

void Strings::install(const QLocale &locale)
{
    const QString language = languageFor(locale);
    // The table is captured by value, so the lookup keeps working after this call returns.
    Texts::setLookup([texts = table(language)](const QString &key) { return texts.value(key); });
    // Widgets that name months and weekdays (the date picker's calendar) speak it too.
    QLocale::setDefault(QLocale(language));

    // One translator for the process, replaced with the language.
    static QPointer<QTranslator> qtTexts;
    // The QPointer becomes null if the translator was deleted along with the application, so a
    // dangling one is never removed.
    if (qtTexts) {
        QCoreApplication::removeTranslator(qtTexts);
        delete qtTexts;
    }
    // English is Qt's own language; "qt" loads every Qt module's catalogue.
    if (language == u"en"_qs || !QCoreApplication::instance())
        return;
    // The translator is parented to the application so it lives as long as the application unless
    // it is replaced.
    auto *translator = new QTranslator(QCoreApplication::instance());
    // This looks for qt_ followed by the language's name, for example qt_zh_CN, in Qt's
    // translations directory.
    if (translator->load(QLocale(language), u"qt"_qs, u"_"_qs, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        qtTexts = translator;
    } else {
        // On failure nothing is installed and qtTexts stays null, so Qt's own English strings
        // show.
        delete translator;
    }
}
