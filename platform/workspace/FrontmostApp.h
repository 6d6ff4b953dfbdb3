#pragma once

#include <QString>
#include <optional>

namespace kivano::FrontmostApp {

// The name of the application in front: the class part of WM_CLASS of its window. None when
// nothing is in front, when the program itself is, or when the window carries no class.
std::optional<QString> name();

} // namespace kivano::FrontmostApp
