// What the media code's failures say to the user. Kept apart from the code that fails, which is
// loaded only on first use: the program tells a failure also when that code could not be loaded.
#include "platform/media/GIFMaker.h"
#include "platform/media/ScreenRecorder.h"
#include "platform/media/VideoExporter.h"

#include <QCoreApplication>

namespace kivano {

QString GIFMaker::description(GIFError error)
{
    switch (error) {
    case GIFError::empty: return QCoreApplication::translate("GIFMaker", "동영상에 프레임이 없습니다");
    case GIFError::unreadable: return QCoreApplication::translate("GIFMaker", "동영상을 읽지 못했습니다");
    case GIFError::cancelled: return QCoreApplication::translate("GIFMaker", "취소했습니다");
    case GIFError::cannotWrite: break;
    }
    return QCoreApplication::translate("GIFMaker", "GIF 파일을 만들지 못했습니다");
}

QString VideoExporter::ExportError::description() const
{
    switch (kind) {
    case Kind::noVideo: return QCoreApplication::translate("VideoExporter", "동영상 트랙이 없습니다");
    case Kind::empty: return GIFMaker::description(GIFMaker::GIFError::empty);
    case Kind::cancelled: return GIFMaker::description(GIFMaker::GIFError::cancelled);
    case Kind::gif: return GIFMaker::description(gif.value_or(GIFMaker::GIFError::cannotWrite));
    case Kind::failed: break;
    }
    return QCoreApplication::translate("VideoExporter", "파일을 쓰지 못했습니다");
}

QString ScreenRecorder::RecorderError::description() const
{
    if (kind == Kind::displayNotFound)
        return QCoreApplication::translate("ScreenRecorder", "녹화할 화면을 찾지 못했습니다");
    return QCoreApplication::translate("ScreenRecorder", "파일을 만들지 못했습니다: %1").arg(text);
}

} // namespace kivano
