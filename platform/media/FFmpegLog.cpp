/*
 * Sets FFmpeg's process-wide log threshold from whether the capture category has debug lines
 * enabled.
 */
#include "platform/media/FFmpegLog.h"

#include "platform/log/Log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kivano::FFmpegLog {

void install()
{
    av_log_set_level(Log::capture().isDebugEnabled() ? AV_LOG_INFO : AV_LOG_ERROR);
}

} // namespace kivano::FFmpegLog
