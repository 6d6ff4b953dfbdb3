#pragma once

#include "core/install/TelemetryMode.h"
#include "core/install/TelemetryRecord.h"
#include "core/install/TelemetryStore.h"

#include <QString>
#include <QUuid>
#include <functional>

namespace kivano {

enum class TelemetryNoticeAnswer { ok, dontSend, details, send };
enum class TelemetryNoticePlacement { none, firstRunWindow, standalone };

namespace TelemetryNoticeAnswers {
// The answer a notice with a statistics box gives when it is dismissed.
TelemetryNoticeAnswer fromCheckbox(bool statisticsChecked, TelemetryMode mode);
bool statisticsCheckedByDefault(TelemetryMode mode);
} // namespace TelemetryNoticeAnswers

// When the standalone notice shows.
namespace TelemetryNoticeTiming {
enum class Decision { show, hide, wait };
Decision decide(bool busy, bool unseen, bool toastVisible, bool appeared);
} // namespace TelemetryNoticeTiming

// The consent rules over the stored values.
namespace TelemetryGate {

bool maySend(TelemetryMode mode, TelemetryState state, bool noticeShown);
bool maySend(TelemetryMode mode, const TelemetryStore& store);
bool needsNotice(const TelemetryStore& store);
TelemetryNoticePlacement noticePlacement(const TelemetryStore& store, bool isFirstRun);
// A notice (first-run window or standalone) became visible; `today` is a day string.
void noticeDidAppear(TelemetryStore& store, const QString& today);
void answer(TelemetryNoticeAnswer answer, TelemetryStore& store);
void turnOn(TelemetryStore& store);
// Denied, and the identity and day counters forgotten; whether the notice was shown stays.
void turnOff(TelemetryStore& store);

struct Identity {
    QString distinctID;
    InstallAge installAge = InstallAge::d0;
};
// The anonymous identity and install age of the next record; makes and stores them as needed.
Identity identity(TelemetryStore& store, const QString& today, const std::function<QUuid()>& newID);

} // namespace TelemetryGate

} // namespace kivano
