#include "platform/module/ProgramModule.h"

#include "platform/module/ModuleFiles.h"

#include <cstring>

namespace kivano::ProgramModule {

namespace {

// The entry of the module in the file at `path`; null with `error` when it cannot be loaded or
// was built by another build of the program.
const ProgramEntry* load(const QString& path, QString* error)
{
    const auto entry = reinterpret_cast<const ProgramEntry* (*)()>(ModuleFiles::symbolIn(path, "kivano_program_entry", error));
    if (!error->isEmpty())
        return nullptr;
    const ProgramEntry* program = entry ? entry() : nullptr;
    if (!program || std::strcmp(program->build, ModuleFiles::kBuild) != 0) {
        *error = QStringLiteral("%1 is not a program module of this build").arg(path);
        return nullptr;
    }
    return program;
}

} // namespace

std::optional<int> run(int argc, char** argv)
{
    const ProgramEntry* program = ModuleFiles::loadBesideProgram(QStringLiteral("program module"), fileName, &load);
    if (!program)
        return std::nullopt;
    return program->main(argc, argv);
}

} // namespace kivano::ProgramModule
