#pragma once

namespace kivano {

class MediaCalls;

// The media calls given to the objects the running program makes for itself on their first use
// (the controllers, the card actions, the preview, the trim windows): the process's entry names
// them once, before any of those is made. The program names the media module's; a test binary the
// media code linked into it.
namespace ProgramMedia {

void use(MediaCalls& calls);
MediaCalls& calls();

} // namespace ProgramMedia

} // namespace kivano
