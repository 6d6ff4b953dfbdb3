#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <initializer_list>

namespace kivano::test {

// Puts the named environment variables back, set or unset, as they were when it was made.
class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names);
    ~SavedEnvironment();
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

    // The variables it puts back, unset until set again.
    void unsetAll() const;

private:
    QList<QPair<QByteArray, QByteArray>> saved_;
};

} // namespace kivano::test
