/*
 * Tests how copied text is classified as text or link, and how each is stored in a file and read
 * back. Parsing measures the size, rejects blank input and recognises web addresses. Encoding
 * writes text as UTF-8 and a link as an XML property list, and reading chooses the format by the
 * file extension. Failures come back as error values, so the tests check for a value before using
 * it or compare the error itself.
 */
#include "core/store/ClipboardContent.h"

#include <gtest/gtest.h>

using kivano::ClipboardContent;
using ContentError = ClipboardContent::ContentError;

TEST(ClipboardContentParse, ClassifiesTextAndLinks)
{
    // Only a complete http or https address with a host becomes a link. It loses the blanks around
    // it, no-break spaces included, but keeps its spelling, as the upper-case example shows. A
    // blank inside the address makes the whole input text, and text keeps its outer blanks because
    // they belong to what was copied.
    const struct {
        QString input;
        ClipboardContent expected;
    } cases[] = {
        {"  https://example.com/a?b=1  \n", ClipboardContent::link("https://example.com/a?b=1")},
        {"HTTP://EXAMPLE.COM", ClipboardContent::link("HTTP://EXAMPLE.COM")},
        {"http://example.com/a b", ClipboardContent::text("http://example.com/a b")},
        {"example.com", ClipboardContent::text("example.com")},
        {"ftp://example.com/file", ClipboardContent::text("ftp://example.com/file")},
        {"mailto:someone@example.com", ClipboardContent::text("mailto:someone@example.com")},
        {"https://", ClipboardContent::text("https://")},
        {"  word  ", ClipboardContent::text("  word  ")},
        {"\u00A0https://example.com\u00A0", ClipboardContent::link("https://example.com")},
    };
    for (const auto& c : cases) {
        const auto parsed = ClipboardContent::parse(c.input);
        ASSERT_TRUE(parsed) << c.input.toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.input.toStdString();
    }
}

TEST(ClipboardContentParse, BlankAndSizeLimits)
{
    EXPECT_EQ(ClipboardContent::parse("").error(), ContentError::empty);
    EXPECT_EQ(ClipboardContent::parse(" \n\t ").error(), ContentError::empty);

    // The limit is inclusive: exactly maximumBytes is accepted, one byte more is not.
    const QString exact(int(ClipboardContent::maximumBytes), QLatin1Char('a'));
    EXPECT_TRUE(ClipboardContent::parse(exact));
    EXPECT_EQ(ClipboardContent::parse(exact + "b").error(), ContentError::tooLarge);
    // The limit is checked before trimming, and counts UTF-8 bytes.
    EXPECT_EQ(ClipboardContent::parse("x" + QString(int(ClipboardContent::maximumBytes), QLatin1Char(' '))).error(),
              ContentError::tooLarge);
    // This character takes three bytes in UTF-8, so a third of the limit plus one character is
    // already too large, although the character count is far below it.
    const QString korean(int(ClipboardContent::maximumBytes / 3) + 1, QChar(0xD55C));
    EXPECT_EQ(ClipboardContent::parse(korean).error(), ContentError::tooLarge);
}

TEST(ClipboardContentFiles, TextRoundTripsByteForByte)
{
    const ClipboardContent content = ClipboardContent::text(QString::fromUtf8("  한글 text\n"));
    const auto data = content.encoded();
    ASSERT_TRUE(data);
    // The outer blanks and the line end are stored as they are, and no byte order mark is put in
    // front.
    EXPECT_EQ(*data, QByteArray("  \xED\x95\x9C\xEA\xB8\x80 text\n"));
    EXPECT_EQ(content.fileExtension(), "txt");
    EXPECT_EQ(*ClipboardContent::fromFile(*data, "TXT"), content);
    // An empty file is a valid empty text, although parse rejects empty input.
    EXPECT_EQ(*ClipboardContent::fromFile({}, "txt"), ClipboardContent::text(""));
    // The byte 0xFF occurs nowhere in UTF-8, so the data is refused and not read with replacement
    // characters.
    EXPECT_EQ(ClipboardContent::fromFile("\xFF\xFE\x00", "txt").error(), ContentError::invalidData);
    EXPECT_EQ(ClipboardContent::fromFile("text", "md").error(), ContentError::invalidData);
}

TEST(ClipboardContentFiles, LinkIsAnEscapedWebLocation)
{
    const ClipboardContent link = ClipboardContent::link("https://example.com/?a=1&b=2");
    const auto data = link.encoded();
    ASSERT_TRUE(data);
    EXPECT_EQ(link.fileExtension(), "webloc");
    EXPECT_TRUE(data->contains("<key>URL</key>"));
    // The ampersand must be escaped or the file would not be well-formed XML. Reading it back
    // below undoes the escape.
    EXPECT_TRUE(data->contains("<string>https://example.com/?a=1&amp;b=2</string>"));
    EXPECT_TRUE(data->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(data->contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""));
    EXPECT_EQ(*ClipboardContent::fromFile(*data, "webloc"), link);
}

TEST(ClipboardContentFiles, RejectsWebLocationsOfOtherShapes)
{
    // Wraps the given entries in a small property list without a DOCTYPE. The accepted example
    // after it proves that the wrapper itself is fine, so the bad cases that use it fail because
    // of their entries.
    const auto plist = [](const QByteArray& dict) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dict + "</dict></plist>";
    };
    EXPECT_EQ(*ClipboardContent::fromFile(plist("<key>URL</key><string>https://a.example</string>"), "WEBLOC"),
              ClipboardContent::link("https://a.example"));
    // In order: another scheme, a blank before the address (not trimmed here, unlike in parse),
    // another key, a value that is no string, a further entry holding an array, no plist root, an
    // address supplied by a declared entity, an undeclared entity, a binary list, and XML that
    // breaks off after the address.
    const QByteArray bad[] = {
        plist("<key>URL</key><string>ftp://a.example</string>"),
        plist("<key>URL</key><string> https://a.example</string>"),
        plist("<key>Address</key><string>https://a.example</string>"),
        plist("<key>URL</key><integer>1</integer>"),
        plist("<key>URL</key><string>https://a.example</string><key>n</key><array/>"),
        "<?xml version=\"1.0\"?><dict><key>URL</key><string>https://a.example</string></dict>",
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY u \"https://a.example\">]>"
        "<plist><dict><key>URL</key><string>&u;</string></dict></plist>",
        "<plist><dict><key>URL</key><string>&ext;</string></dict></plist>",
        "bplist00 not parsed",
        "<plist><dict><key>URL</key><string>https://a.example",
    };
    for (const QByteArray& data : bad)
        EXPECT_EQ(ClipboardContent::fromFile(data, "webloc").error(), ContentError::invalidData) << data.constData();
}

TEST(ClipboardContentFiles, LinkWithCharactersXmlCannotHoldIsNotEncoded)
{
    // XML 1.0 cannot hold U+0001, not even as a character reference. The link itself can be built,
    // so it is encoding that has to report the error.
    EXPECT_EQ(ClipboardContent::link(QString("https://a.example/") + QChar(0x01)).encoded().error(),
              ContentError::invalidData);
}
