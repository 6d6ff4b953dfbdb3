#pragma once

#include <functional>

namespace kivano::LoginItemPrompts {

// Whether the desktop started this run from the autostart entry, which marks it with
// KIVANO_LAUNCHED_AS_LOGIN_ITEM=1. Read once at launch and taken out of the environment, so
// programs we start do not inherit it.
void noteLaunch();
bool launchedAsLoginItem();

// The first launch shows the welcome toast once ("didShowWelcome"); later launches show
// nothing. True when a first-run panel was shown instead.
bool welcome(const std::function<void()>& toast);
void countLaunch(bool showedFirstRunWindow);
// The program relaunches itself: the next launch is not one by the user ("loginItem.relaunching").
void markRelaunching();

// Whether something owns the screen now: a capture being taken, the selection overlay, the self
// timer, a scrolling capture, a recording in any phase but idle, an annotation or trim editor,
// or a hot key being recorded. Opened images are not previewed meanwhile.
bool isBusy();

} // namespace kivano::LoginItemPrompts
