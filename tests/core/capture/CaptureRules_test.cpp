/*
 * Tables for three decisions made before and during a capture: whether a new one may start, which
 * road it takes and what the overlay offers. The functions get their state as arguments, so no
 * capture has to run. Admission comes first, the road follows from the mode and one setting, and
 * the overlay options matter on the selection road.
 */
#include "core/capture/CaptureRules.h"

#include <gtest/gtest.h>

using namespace kivano;
using CaptureRules::Activity;
using CaptureRules::Admission;
using CaptureRules::Road;

TEST(CaptureRules, BusyRules)
{
    // Fields not named in an Activity stay false, so a row shows just what is going on. One busy
    // state is enough to turn a capture away, and recording by itself is the one refused with a
    // message.
    const struct {
        Activity activity;
        Admission admission;
    } cases[] = {
        {{}, Admission::proceed},
        {{.isCapturing = true}, Admission::ignore},
        {{.overlayOpen = true}, Admission::ignore},
        {{.selfTimerPending = true}, Admission::ignore},
        {{.scrollingRunning = true}, Admission::ignore},
        {{.recording = true}, Admission::refuseRecording},
        // a silent rule wins over the recording message
        {{.isCapturing = true, .recording = true}, Admission::ignore},
        {{.scrollingRunning = true, .recording = true}, Admission::ignore},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureRules::admission(c.activity), c.admission);
}

TEST(CaptureRules, RoadsByMode)
{
    // The setting changes the road for area and text only; window uses the system tool either way,
    // and the other modes keep their road.
    const struct {
        CaptureMode mode;
        Road own;    // "useSystemSelection" off
        Road system; // on
    } cases[] = {
        {CaptureMode::area, Road::selection, Road::systemTool},
        {CaptureMode::window, Road::systemTool, Road::systemTool},
        {CaptureMode::fullscreen, Road::fullscreen, Road::fullscreen},
        {CaptureMode::text, Road::selection, Road::systemTool},
        {CaptureMode::previousArea, Road::previousArea, Road::previousArea},
        {CaptureMode::selfTimer, Road::selection, Road::selection},
        {CaptureMode::scrolling, Road::selection, Road::selection},
        {CaptureMode::recording, Road::selection, Road::selection},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CaptureRules::road(c.mode, false), c.own) << int(c.mode);
        EXPECT_EQ(CaptureRules::road(c.mode, true), c.system) << int(c.mode);
    }
}

TEST(CaptureRules, OverlayOptionsByMode)
{
    // Lists the five modes that the table above sends to selection; window, fullscreen and
    // previousArea do not go there.
    const struct {
        CaptureMode mode;
        bool windowMode;
        bool clickSelectsScreen;
    } cases[] = {
        {CaptureMode::area, true, false},       {CaptureMode::text, false, false},
        {CaptureMode::selfTimer, false, true},  {CaptureMode::scrolling, false, false},
        {CaptureMode::recording, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CaptureRules::allowsWindowMode(c.mode), c.windowMode) << int(c.mode);
        EXPECT_EQ(CaptureRules::clickSelectsScreen(c.mode), c.clickSelectsScreen) << int(c.mode);
    }
}
