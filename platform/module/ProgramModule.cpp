#include "platform/module/ProgramModule.h"

#include "platform/module/ModuleFiles.h"
#include "platform/process/TerminationSignal.h"

#include <cstring>

namespace kivano::ProgramModule {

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

std::optional<int> run(int argc, char** argv)
{
    // SIGTERM ends a launcher still loading: a module on a stalled disk may never load. The program
    // proper reads the signal through its signalfd, so it is blocked again before the program runs.
    TerminationSignal::unblockInThisThread();
    const ProgramEntry* program = ModuleFiles::loadBesideProgram(QStringLiteral("program module"), fileName, &load);
    TerminationSignal::blockInThisThread();
    if (!program)
        return std::nullopt;
    return program->main(argc, argv);
}

} // namespace kivano::ProgramModule
