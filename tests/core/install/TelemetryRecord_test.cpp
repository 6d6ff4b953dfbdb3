/*
 * Pins down the telemetry the program sends, from raw inputs to the bytes of a batch. Loose input
 * such as a version, locale, OS version or day count is first reduced to a small set of values,
 * with a fallback for what does not fit. TelemetryCommon::make gathers the values that records
 * share, a record adds its event, time and install age, and TelemetryBody::batch writes the list
 * as JSON. Day strings are tested apart, for their form, their differences and the zone they are
 * read in.
 */
#include "core/install/TelemetryBody.h"
#include "core/install/TelemetryDay.h"
#include "core/install/TelemetryRecord.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

// The install identifier is fixed here, so records differ only by the arguments and the golden
// text below can be written out in full.
TelemetryRecord fixedRecord(const char* uuid, TelemetryEvent event, const char* time, InstallAge age,
                            TelemetryCommon common)
{
    return {QUuid(QString::fromLatin1(uuid)), event, QDateTime::fromString(time, Qt::ISODate),
            "0b8e5f3c-1d2a-4e6f-9a7b-123456789abc", age, common};
}

} // namespace

TEST(TelemetryRecord, VersionCheck)
{
    // Four characters and 28 digits make 32, the longest version accepted. The table adds one more
    // digit to reach 33, which is refused.
    const QString thirtyTwo = "1.2." + QString(28, '3');
    // Accepted are three numbers parted by dots, optionally followed by "-beta." and one more
    // number. The last entry holds an Arabic-Indic four, which Unicode counts as a digit, so a
    // check built on QChar::isDigit would let it in.
    const struct {
        QString version;
        bool accepted;
    } cases[] = {
        {"1.4.0", true},          {"1.4.0-beta.2", true},  {thirtyTwo, true},        {thirtyTwo + "3", false},
        {"", false},              {"1.4", false},          {"1.4.0.1", false},       {"v1.4.0", false},
        {"1.4.0-rc.1", false},    {"1.4.0-beta", false},   {"1.4.0-beta.2.1", false}, {"1.4.0-", false},
        {"1.4.0-beta.", false},   {"1..0", false},         {"1.4.0-Beta.2", false},  {"1.\u0664.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TelemetryCommon::isVersion(c.version), c.accepted) << c.version.toStdString();
        const auto common = TelemetryCommon::make(c.version, DesktopChannel::stable, 12, std::nullopt, false);
        // A refused version is replaced as a whole, not cut back to its good part: "1.4.0-rc.1"
        // becomes "unknown", not "1.4.0".
        EXPECT_EQ(common.appVersion, c.accepted ? c.version : "unknown") << c.version.toStdString();
    }
    EXPECT_EQ(TelemetryCommon::make(std::nullopt, DesktopChannel::stable, 12, std::nullopt, false).appVersion, "unknown");
}

TEST(TelemetryRecord, SmallMappings)
{
    EXPECT_EQ(telemetryLocale(QString("ko-KR")), TelemetryLocale::ko);
    EXPECT_EQ(telemetryLocale(QString("ko")), TelemetryLocale::ko);
    // Codes match by case, so "KO" falls back to English just as an unsupported or absent code
    // does.
    for (const std::optional<QString>& code : {std::optional<QString>("en-GB"), std::optional<QString>("ja"),
                                               std::optional<QString>("KO"), std::optional<QString>()})
        EXPECT_EQ(telemetryLocale(code), TelemetryLocale::en) << code.value_or("(none)").toStdString();

    // Both ends of the closed buckets are listed, so a boundary moved by one day fails here. A
    // negative count falls in d0 along with day zero.
    const std::pair<qint64, const char*> ages[] = {{-5, "d0"},    {0, "d0"},     {1, "d1_6"},       {6, "d1_6"},
                                                   {7, "d7_13"},  {13, "d7_13"}, {14, "d14_29"},    {29, "d14_29"},
                                                   {30, "d30_plus"}, {4000, "d30_plus"}};
    for (const auto& [days, text] : ages)
        EXPECT_EQ(TelemetryText::of(installAge(days)), text) << days;

    // The major is the number before the first dot, so "22.04" gives 22. Zero stands for no
    // leading number, whether the text is empty, absent or begins with something else.
    const std::pair<std::optional<QString>, int> versions[] = {
        {QString("12"), 12}, {QString("22.04"), 22}, {QString(""), 0}, {std::nullopt, 0}, {QString("sid"), 0},
        {QString(".5"), 0}};
    for (const auto& [id, major] : versions)
        EXPECT_EQ(TelemetryCommon::osMajorOf(id), major) << id.value_or("(none)").toStdString();
}

TEST(TelemetryDay, ComponentsAndDifferences)
{
    EXPECT_EQ(TelemetryDay::components("2025-03-07"), (TelemetryDay::Components{2025, 3, 7}));
    EXPECT_TRUE(TelemetryDay::components("2025-02-30")); // right form, no such day
    // The form is strict about widths, separators and ASCII digits, with months up to 12 and days
    // up to 31. "+024" has the right width and would pass a plain integer parse, so a sign has to
    // be ruled out separately.
    for (const char* bad : {"2024-13-01", "2024-1-01", "2024-00-10", "2024-01-32", "2024-01-01-", "２０２４-01-01",
                            "+024-01-01", "2024/01/01", ""})
        EXPECT_FALSE(TelemetryDay::components(bad)) << bad;

    // 2024 is a leap year, so 29 February lies between the two days. The result is the second day
    // minus the first, which is why swapping them gives -2.
    EXPECT_EQ(TelemetryDay::days("2024-02-28", "2024-03-01"), 2);
    EXPECT_EQ(TelemetryDay::days("2024-03-01", "2024-03-01"), 0);
    EXPECT_EQ(TelemetryDay::days("2024-03-01", "2024-02-28"), -2);
    EXPECT_EQ(TelemetryDay::days("2024-12-31", "2025-01-01"), 1);
    // Unlike components, a difference needs days that exist, so "2025-02-30" fails here although
    // its form is right. One bad argument on either side is enough.
    for (const char* bad : {"2024-13-01", "2024-1-01", "2023-02-29", "2025-02-30"}) {
        EXPECT_FALSE(TelemetryDay::days(bad, "2024-03-01")) << bad;
        EXPECT_FALSE(TelemetryDay::days("2024-03-01", bad)) << bad;
    }
}

TEST(TelemetryDay, TodayFollowsTheCalendarsZone)
{
    // 15:30 UTC is already 00:30 on the 7th in Seoul, nine hours ahead, but 07:30 on the 6th in
    // Los Angeles, eight behind.
    const QDateTime instant = QDateTime::fromString("2025-03-06T15:30:00Z", Qt::ISODate);
    EXPECT_EQ(TelemetryDay::string(instant, {QTimeZone("Asia/Seoul")}), "2025-03-07");
    EXPECT_EQ(TelemetryDay::string(instant, {QTimeZone::utc()}), "2025-03-06");
    EXPECT_EQ(TelemetryDay::string(instant, {QTimeZone("America/Los_Angeles")}), "2025-03-06");
}

TEST(TelemetryBody, GoldenBytesForTwoRecords)
{
    const auto common = TelemetryCommon::make(QString("1.4.0-beta.2"), DesktopChannel::beta, 12, QString("ko-KR"), true);
    // The inputs differ from their output on purpose. The first uuid loses its braces and capitals
    // and its time loses the .750; the second time, 23:59:59 at +09:00, comes out as 14:59:59Z.
    const QList<TelemetryRecord> records = {
        fixedRecord("{6F1C2B3A-0000-4000-8000-00000000000A}", TelemetryEvent::appOpened(TelemetryLoginItem::needsApproval),
                    "2025-03-07T08:15:30.750Z", InstallAge::d7_13, common),
        fixedRecord("6f1c2b3a-0000-4000-8000-00000000000b", TelemetryEvent::appRunning(TelemetryLoginItem::off),
                    "2025-03-07T23:59:59+09:00", InstallAge::d0, common),
    };
    // The literals join into one line without blanks. Keys stand in sorted order, with "$" before
    // the letters, so a new property belongs at its sorted place and not at the end.
    const QByteArray expected =
        R"({"api_key":"kvn_Key1","batch":[)"
        R"({"event":"app_opened","properties":{"$geoip_disable":true,"$process_person_profile":false,)"
        R"("app_version":"1.4.0-beta.2","channel":"beta","distinct_id":"0b8e5f3c-1d2a-4e6f-9a7b-123456789abc",)"
        R"("install_age":"d7_13","is_test":true,"locale":"ko","login_item":"needs_approval","os":"linux",)"
        R"("os_major":12,"product":"kivano","schema_version":1},"timestamp":"2025-03-07T08:15:30Z",)"
        R"("uuid":"6f1c2b3a-0000-4000-8000-00000000000a"},)"
        R"({"event":"app_running","properties":{"$geoip_disable":true,"$process_person_profile":false,)"
        R"("app_version":"1.4.0-beta.2","channel":"beta","distinct_id":"0b8e5f3c-1d2a-4e6f-9a7b-123456789abc",)"
        R"("install_age":"d0","is_test":true,"locale":"ko","login_item":"off","os":"linux",)"
        R"("os_major":12,"product":"kivano","schema_version":1},"timestamp":"2025-03-07T14:59:59Z",)"
        R"("uuid":"6f1c2b3a-0000-4000-8000-00000000000b"}]})";
    EXPECT_EQ(TelemetryBody::batch("kvn_Key1", records), expected);
    EXPECT_EQ(TelemetryBody::batch("kvn_Key1", {}), R"({"api_key":"kvn_Key1","batch":[]})");
}
