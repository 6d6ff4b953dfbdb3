#include "core/shell/QuitDecision.h"

namespace kivano::QuitDecision {

QuitReply reply(bool fromSignal, int openEditors, int closingAfterSave)
{
    if (fromSignal || openEditors == 0)
        return QuitReply::now;
    // An editor that will not close by itself stays open: the user keeps it.
    if (closingAfterSave < openEditors)
        return QuitReply::cancel;
    return QuitReply::later;
}

} // namespace kivano::QuitDecision
