#pragma once

#include "core/foundation/Date.h"

#include <QString>

namespace kivano {

// How long ago (or ahead) a moment lies, in the short words of the shown language: "3분 전",
// "3 min. ago", "2일 후", "in 2 days". The largest whole unit is named: seconds, minutes, hours,
// days, weeks, months (30 days) and years (365 days).
namespace RelativeDate {

enum class Language { korean, english };

QString text(Date then, Date now, Language language);

} // namespace RelativeDate

} // namespace kivano
