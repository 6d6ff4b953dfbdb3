#include "core/shell/QuitDecision.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(QuitDecision, SignalAndEmptyQuitAtOnceOtherwiseOnlyExportsWait)
{
    const struct {
        bool signal;
        int open;
        int closing;
        QuitReply reply;
    } cases[] = {
        {true, 3, 0, QuitReply::now},    // the signal asks nobody
        {false, 0, 0, QuitReply::now},
        {false, 2, 1, QuitReply::cancel}, // one editor will not close by itself
        {false, 1, 0, QuitReply::cancel},
        {false, 2, 2, QuitReply::later},  // every editor closes after its export
        {false, 1, 1, QuitReply::later},
        {true, 2, 2, QuitReply::now},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuitDecision::reply(c.signal, c.open, c.closing), c.reply)
            << c.signal << " " << c.open << " " << c.closing;
}
