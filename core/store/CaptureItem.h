#pragma once

#include "core/foundation/Date.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kivano {

// The record of one capture as kept in the index file. Its members and their keys are listed in
// CaptureItemTable.h, which every reader and writer of the record goes through.
struct CaptureItem {
    enum class Kind { image, video, gif, text, link };

    QUuid id;
    QString fileName;
    Date createdAt;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    qint64 scale = 1;
    bool isOnStack = true;
    std::optional<Date> stackedAt;
    std::optional<Date> closedAt;
    std::optional<QString> sourceApp;
    std::optional<qint64> revision;
    std::optional<double> duration;
    std::optional<qint64> originalScale;

    Kind kind() const;
    bool isImage() const { return kind() == Kind::image; }
    bool isTextual() const { return kind() == Kind::text || kind() == Kind::link; }
    bool isMedia() const { return kind() == Kind::video || kind() == Kind::gif; }

    double pointWidth() const;
    double pointHeight() const;
    std::optional<QString> durationText() const;

    // Upper-case text of the identifier: the name of the capture's companion files.
    QString idText() const { return uuidText(id); }
    static QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

    static Kind kindOf(const QString& fileName);
    static QString formatDuration(double seconds);
    static bool stackOrder(const CaptureItem& a, const CaptureItem& b);
    static QList<CaptureItem> restoring(const QList<CaptureItem>& items, const QSet<QUuid>& ids, Date at);

    nlohmann::json toJson() const;
    // Absent when a required key is missing or any key has the wrong type.
    static std::optional<CaptureItem> fromJson(const nlohmann::json& object);

    friend bool operator==(const CaptureItem&, const CaptureItem&) = default;
};

} // namespace kivano
