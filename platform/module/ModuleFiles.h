#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace kivano::ModuleFiles {

// What a build writes into its modules, so that a program loads only modules of its own build:
// the product and its version, and the identity its build folder was given when first configured
// (every build of one version carries the same version).
extern const char kBuild[];

// The folder of the running program, links resolved.
QString programFolder();

// Where a module file is looked for, in order, all relative to the folder of the running program:
// beside it (a build tree) and in "../lib/kivano" (an installed copy, an app folder). Never a
// place named by the environment: whatever is loaded runs as the program.
QStringList candidates(const QString& programFolder, const QString& fileName);

// The address of `symbol` in the module file at `path`, which stays loaded; null with `error` when
// the file cannot be loaded (it is checked first: see ModuleImage), null alone when it lacks the
// symbol.
void* symbolIn(const QString& path, const char* symbol, QString* error);

// Logs once why no candidate of the module `what` could be loaded.
void logNotLoaded(const QString& what, const QString& fileName, const QString& programFolder, QStringList errors);

// The first candidate file beside the running program that `load` takes (null with its error when
// it does not); null, logged, when none does.
template <typename Loaded>
Loaded* loadBesideProgram(const QString& what, const QString& fileName, Loaded* (*load)(const QString& path, QString* error))
{
    const QString folder = programFolder();
    QStringList errors;
    for (const QString& path : candidates(folder, fileName)) {
        if (!QFileInfo::exists(path))
            continue;
        QString error;
        if (Loaded* loaded = load(path, &error))
            return loaded;
        errors.append(error);
    }
    logNotLoaded(what, fileName, folder, errors);
    return nullptr;
}

} // namespace kivano::ModuleFiles
