#pragma once

#include <QString>
#include <optional>

namespace kivano::FragmentedMovie {

// Cuts a fragmented movie whose writing stopped part way back to the end of its last whole
// fragment. The seconds it then holds; none when not one fragment is whole, the file then left
// as it was.
std::optional<double> keepWholeFragments(const QString& path);

} // namespace kivano::FragmentedMovie
