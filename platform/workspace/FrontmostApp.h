#pragma once

#include <QString>
#include <optional>

namespace kivano::FrontmostApp {

// The name of the application in front: the class part of WM_CLASS of the window the window
// manager reports as active. None when there is no active window, when it is one of ours, or
// when it carries no class.
std::optional<QString> name();

} // namespace kivano::FrontmostApp
