#pragma once

#include "app/services/LocalizationTable.h"

#include <QCoreApplication>

namespace kivano::test {

// The program's texts in English for as long as it lives when `english`, in Korean otherwise.
// Windows read their texts when they are made, so make them inside its scope.
class ShownLanguage {
public:
    explicit ShownLanguage(bool english) : english_(english)
    {
        if (english_)
            QCoreApplication::installTranslator(&table_);
    }
    ~ShownLanguage()
    {
        if (english_)
            QCoreApplication::removeTranslator(&table_);
    }
    ShownLanguage(const ShownLanguage&) = delete;
    ShownLanguage& operator=(const ShownLanguage&) = delete;

    const char* name() const { return english_ ? "English" : "Korean"; }

private:
    bool english_;
    LocalizationTable table_;
};

} // namespace kivano::test
