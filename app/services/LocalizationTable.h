#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>
#include <memory>

namespace kivano {

// The English texts of the program. Korean is the source language, so only English has a table:
// every ":/translations/en_*.json" file, a flat JSON object from the Korean text to its English
// text, merged into one. Contexts play no part: a Korean text has one English text.
class LocalizationTable : public QTranslator {
    Q_OBJECT
public:
    LocalizationTable();

    bool isEmpty() const override { return texts_.isEmpty(); }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    qsizetype count() const { return texts_.size(); }

    // Installs the English table when `localization` is "en"; Korean needs none. Qt's own texts
    // (the buttons of message boxes, the file dialogs) follow the same localisation. Called once
    // at launch, before any text is shown.
    static void install(const QString& localization);
    // Qt's own texts in `localization` ("ko" or "en"), from Qt's translations folder; none, with a
    // log line, when that folder lacks them.
    static std::unique_ptr<QTranslator> qtTexts(const QString& localization);
    // The localisation the running program shows: "ko" or "en".
    static QString shown();

private:
    QHash<QString, QString> texts_;
};

} // namespace kivano
