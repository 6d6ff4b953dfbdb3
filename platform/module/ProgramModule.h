#pragma once

#include <QString>
#include <optional>

namespace kivano {

// What the program module hands the launcher: the build that made it and the program itself.
struct ProgramEntry {
    const char* build;
    int (*main)(int argc, char** argv);
};

// The program proper (the tray, the windows, the store) lives in a module of its own, so that a
// launch that only hands its items to the running copy maps none of its libraries.
namespace ProgramModule {

// The file the module is built as.
inline const QString fileName = QStringLiteral("kivano-program.so");

// The entry of the module in the file at `path`; null with `error` when it cannot be loaded or was
// built by another build of the program. A file loaded stays loaded.
const ProgramEntry* load(const QString& path, QString* error);

// Loads the module found beside the running program and runs it with the process's arguments;
// its exit status, or none, logged, when no module of this build can be loaded.
std::optional<int> run(int argc, char** argv);

} // namespace ProgramModule

} // namespace kivano

// The one function the module exports, by this name.
extern "C" const kivano::ProgramEntry* kivano_program_entry();
