/*
 * Builds a hash from source text to English text out of JSON resources and serves it to Qt as a
 * translator. install() sets up the translators for one localisation and records which is shown;
 * it needs the application object to exist, since that becomes their parent.
 */
#include "app/services/LocalizationTable.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <nlohmann/json.hpp>

namespace kivano {

namespace {

QString shownLocalization = QStringLiteral("ko");

} // namespace

LocalizationTable::LocalizationTable()
{
    const QDir folder(QStringLiteral(":/translations"));
    // Read in name order, and a later insert replaces an earlier one: a text in both en_a.json and
    // en_b.json takes its English from en_b.json.
    for (const QString& name : folder.entryList({QStringLiteral("en_*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // Exceptions are turned off, so malformed JSON yields a discarded value, which the
        // is_object() test below rejects along with arrays and plain values.
        const auto table = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (!table.is_object()) {
            qCWarning(Log::app) << "translations: not a table" << name;
            continue;
        }
        for (const auto& [korean, english] : table.items()) {
            if (english.is_string())
                texts_.insert(QString::fromStdString(korean), QString::fromStdString(english.get<std::string>()));
        }
    }
}

QString LocalizationTable::translate(const char*, const char* sourceText, const char*, int) const
{
    // An unknown text gives a null string, which makes Qt ask the next translator and finally show
    // the source text itself.
    return texts_.value(QString::fromUtf8(sourceText));
}

void LocalizationTable::install(const QString& localization)
{
    if (auto qt = qtTexts(localization)) {
        qt->setParent(QCoreApplication::instance());
        // installTranslator() takes no ownership; the parent set above deletes the translator, so
        // the unique_ptr has to let go of it.
        QCoreApplication::installTranslator(qt.release());
    }
    if (localization != QLatin1String("en"))
        return;
    auto* table = new LocalizationTable;
    table->setParent(QCoreApplication::instance());
    // Qt asks the translator installed last first, so this table goes before Qt's own texts.
    QCoreApplication::installTranslator(table);
    shownLocalization = localization;
}

std::unique_ptr<QTranslator> LocalizationTable::qtTexts(const QString& localization)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + localization, folder)) {
        qCWarning(Log::app).noquote() << "translations: Qt's own texts for" << localization << "not found in" << folder;
        return nullptr;
    }
    return translator;
}

QString LocalizationTable::shown()
{
    return shownLocalization;
}

} // namespace kivano
