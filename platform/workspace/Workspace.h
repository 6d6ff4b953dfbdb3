#pragma once

#include <QString>

namespace kivano::Workspace {

// Shows the file selected in the desktop's file manager (org.freedesktop.FileManager1);
// when no file manager answers in time, opens the folder that holds it instead.
void reveal(const QString& path);

// Opens a file or folder with the application the desktop assigns to its type. The programs
// started this way write to an output of their own.
void open(const QString& path);

} // namespace kivano::Workspace
