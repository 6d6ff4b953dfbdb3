#pragma once

namespace kivano {

// The answer to a request to quit: at once, once the running trim exports have ended, or not.
enum class QuitReply { now, later, cancel };

namespace QuitDecision {

// `openEditors` counts the annotation and trim editors still open after they were asked to
// close; `closingAfterSave` those of them that are trim editors exporting or about to close after
// their export. The termination signal never waits.
QuitReply reply(bool fromSignal, int openEditors, int closingAfterSave);

} // namespace QuitDecision

} // namespace kivano
