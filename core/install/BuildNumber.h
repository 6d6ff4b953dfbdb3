#pragma once

#include <QString>

namespace kivano::BuildNumber {

// Whether `installed` is an older build than `running`: as 64-bit integers when both are one
// (an optional sign and digits, no overflow), otherwise by comparing the strings with digit runs
// taken by value ("1.9" before "1.10"). Equal builds are not older.
bool isOlder(const QString& installed, const QString& running);

} // namespace kivano::BuildNumber
