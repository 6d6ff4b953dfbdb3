#pragma once

#include "app/store/CaptureStore.h"

#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace kivano::test {

// What a paste added, once it is there: a pasted image arrives through the event loop.
inline Expected<CaptureItem, CaptureIntake::AddError> pasteInto(CaptureStore& store, const QMimeData& offer)
{
    auto result = std::make_shared<std::optional<Expected<CaptureItem, CaptureIntake::AddError>>>();
    store.intake().addFromPasteboard(offer, [result](const auto& added) { *result = added; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 60000)) << "the paste never finished";
    return result->value_or(unexpected(CaptureIntake::AddError(FileError{QStringLiteral("no answer")})));
}

} // namespace kivano::test
