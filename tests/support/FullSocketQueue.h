#pragma once

#include <QString>
#include <vector>

namespace kivano::test {

// Connections waiting in a listening socket's queue, as many as it holds while nobody takes them:
// the next one to connect finds the queue full. Closed when this goes, or on empty().
class FullSocketQueue {
public:
    explicit FullSocketQueue(const QString& socketPath);
    ~FullSocketQueue();
    FullSocketQueue(const FullSocketQueue&) = delete;
    FullSocketQueue& operator=(const FullSocketQueue&) = delete;

    // Whether a connection was refused for want of room, as the queue filled.
    bool isFull() const { return full_; }
    void empty();

private:
    std::vector<int> waiting_;
    bool full_ = false;
};

} // namespace kivano::test
