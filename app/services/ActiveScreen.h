#pragma once

#include <QtGlobal>
#include <optional>

class QScreen;

namespace kivano {

// The display on which the stack, toasts, pins, notices and prompts appear. It follows the
// pointer when a capture starts, images are opened or dropped; a recording sets it directly.
class ActiveScreen {
public:
    static ActiveScreen& shared();

    std::optional<quint32> number() const { return number_; }
    void setNumber(std::optional<quint32> number) { number_ = number; }

    // The screen with the stored number, else the primary screen, else the first; null when
    // there is no screen at all.
    QScreen* screen() const;

    // Takes the display under the pointer; leaves the number alone when the pointer is on none.
    void noteActiveScreen();

private:
    std::optional<quint32> number_;
};

} // namespace kivano
