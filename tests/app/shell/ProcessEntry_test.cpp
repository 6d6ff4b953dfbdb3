#include "app/shell/ProcessEntry.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(ProcessEntry, OptionsOnlyBeforeTheSeparator)
{
    const struct {
        QStringList arguments;
        bool uiTest;
        QStringList items;
    } cases[] = {
        {{}, false, {}},
        {{"--channel-ui-test"}, true, {}},
        {{"-v", "--channel-ui-test", "--", "a.png"}, true, {"a.png"}},
        {{"--", "--channel-ui-test"}, false, {"--channel-ui-test"}},
        {{"--", "kivano://menu", "/tmp/a b.png", "--"}, false, {"kivano://menu", "/tmp/a b.png", "--"}},
        {{"stray.png"}, false, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = ProcessEntry::parse(c.arguments);
        EXPECT_EQ(parsed.channelUiTest, c.uiTest) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.items, c.items) << c.arguments.join(' ').toStdString();
    }
}
