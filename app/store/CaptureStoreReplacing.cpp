// A media replacement cut short by a crash: the note it keeps while its new file goes in says
// what the record becomes, so the next launch finishes it instead of taking the new or the old
// file for a capture of its own.
#include "app/store/CaptureStore.h"

#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace kivano {

namespace {

// Far beyond any record.
constexpr qint64 kNoteMaxBytes = 64 * 1024;

struct ReplacementNote {
    CaptureItem record; // the record as the replacement makes it
    QString replaces;   // the capture file it replaces
    QString from;       // the new file as it was handed over
};

std::optional<ReplacementNote> readNote(const QString& path)
{
    const auto bytes = RegularFile::read(path, kNoteMaxBytes);
    if (!bytes)
        return std::nullopt;
    const auto json = nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (!json.is_object() || !json.contains("record") || !json.value("replaces", nlohmann::json()).is_string()
        || !json.value("from", nlohmann::json()).is_string())
        return std::nullopt;
    auto record = CaptureItem::fromJson(json["record"]);
    const QString replaces = QString::fromStdString(json["replaces"].get<std::string>());
    if (!record || !SafeFile::isPlainFileName(record->fileName) || !SafeFile::isPlainFileName(replaces))
        return std::nullopt;
    return ReplacementNote{*record, replaces, QString::fromStdString(json["from"].get<std::string>())};
}

// The record with the media fields of the replacement.
void takeMedia(CaptureItem& item, const CaptureItem& replaced)
{
    item.fileName = replaced.fileName;
    item.pixelWidth = replaced.pixelWidth;
    item.pixelHeight = replaced.pixelHeight;
    item.scale = replaced.scale;
    item.duration = replaced.duration;
    item.originalScale = replaced.originalScale;
    item.revision = replaced.revision;
}

} // namespace

bool CaptureStore::writeReplacementNote(const QString& note, const CaptureItem& after, const QString& replaces,
                                        const QString& from)
{
    const nlohmann::json json = {{"record", after.toJson()},
                                 {"replaces", replaces.toStdString()},
                                 {"from", from.toStdString()}};
    return SafeFile::atomicWrite(note, QByteArray::fromStdString(json.dump())).has_value();
}

void CaptureStore::reachedStep(ReplacingStep step) const
{
    if (environment_.replacingStep)
        environment_.replacingStep(step);
}

void CaptureStore::finishReplacements()
{
    QStringList replaced;
    bool changed = false;
    for (const QString& path : files_.replacementNotes()) {
        const std::optional<ReplacementNote> note = readNote(path);
        auto found = std::find_if(items_.begin(), items_.end(),
                                  [&](const CaptureItem& item) { return note && item.id == note->record.id; });
        // Gone, or cut off before its new file went in: the clean-up takes the export away.
        if (found == items_.end() || QFileInfo::exists(note->from)
            || !QFileInfo::exists(files_.captureFile(note->record.fileName)))
            continue;
        if (found->revision.value_or(0) < note->record.revision.value_or(0)) {
            takeMedia(*found, note->record);
            if (found->kind() != CaptureItem::Kind::video)
                QFile::remove(files_.poster(found->id));
            dropThumbnail(found->id);
            changed = true;
        }
        if (found->fileName == note->record.fileName && note->replaces != note->record.fileName)
            replaced.append(files_.captureFile(note->replaces));
    }
    if (changed) {
        if (!save())
            return; // the notes stay for the next launch
        postStoreDidChange();
    }
    for (const QString& file : replaced)
        QFile::remove(file);
    for (const QString& path : files_.replacementNotes())
        QFile::remove(path);
    if (changed || !replaced.isEmpty())
        qCInfo(Log::app) << "store: finished" << replaced.size() << "media replacements a quit or a crash cut short";
}

} // namespace kivano
