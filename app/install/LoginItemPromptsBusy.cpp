/*
 * Tells whether the user is in the middle of something a prompt would interrupt: a capture, a
 * recording, an open annotation or trim editor, or the recording of a hotkey.
 */
#include "app/install/LoginItemPrompts.h"

#include "app/capture/CaptureService.h"
#include "app/recording/RecordingController.h"
#include "app/services/EditorRegistry.h"
#include "app/shell/AppDelegate.h"

namespace kivano::LoginItemPrompts {

bool isBusy()
{
    AppDelegate* delegate = AppDelegate::shared();
    return CaptureService::shared().isBusy() || RecordingController::shared().isBusy()
        || EditorRegistry::annotationEditors().count() > 0 || EditorRegistry::trimEditors().count() > 0
        || (delegate && delegate->hotkeys().isRecordingHotkey());
}

} // namespace kivano::LoginItemPrompts
