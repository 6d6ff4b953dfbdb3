#pragma once

namespace kivano::FFmpegLog {

// FFmpeg and the encoders it drives (libx264's statistics, the muxer's second pass) speak at
// information level after every recording; only their errors are for the user, unless the
// capture category's debug lines are asked for. Call once FFmpeg is loaded, after Log::install.
void install();

} // namespace kivano::FFmpegLog
