/*
 * Guards one queue with one mutex and a single condition variable; the wait for room and the wait
 * for a piece both sleep on that variable, so each change of state wakes every waiter.
 */
#include "platform/media/CutHandover.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace kivano {

void CutPiece::FrameFree::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

bool CutHandover::put(CutPiece piece)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || pieces_.size() < depth_; });
    if (stopped_)
        return false;
    pieces_.push_back(std::move(piece));
    changed_.notify_all();
    return true;
}

void CutHandover::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::optional<CutPiece> CutHandover::take()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !pieces_.empty(); });
    // Pieces queued before closing are still handed out; an empty queue here means closed and used
    // up.
    if (pieces_.empty())
        return std::nullopt;
    CutPiece piece = std::move(pieces_.front());
    pieces_.pop_front();
    changed_.notify_all();
    return piece;
}

void CutHandover::stop()
{
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pieces_.clear();
    changed_.notify_all();
}

} // namespace kivano
