#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace kivano {

// A library of the system that the program opens on first use instead of linking, so that a
// launch does not map it (nor what it pulls in) before it is needed. It is opened by its fixed
// soname through the loader's usual search, never by a path taken from the environment, and
// stays loaded for the rest of the run.
//
// `Functions` holds the library's functions as pointers named after them and declared with
// `decltype`, so that their signatures are the library's own, and names its library and binds them:
//     struct Zlib {
//         static constexpr const char* soname = "libz.so.1";
//         decltype(&::zlibVersion) zlibVersion = nullptr;
//         void bind(SystemLibrary& library) { KIVANO_BIND(library, zlibVersion); }
//     };
class SystemLibrary {
public:
    // The functions of `Functions::soname`, opened on the first call from any thread; null, with
    // one log line saying why, when the library or one of its functions is missing.
    template <typename Functions>
    static const Functions* functions()
    {
        static const std::optional<Functions> loaded = load<Functions>();
        return loaded ? &*loaded : nullptr;
    }

    // Opens the library afresh and binds its functions: none, logged, when anything is missing.
    template <typename Functions>
    static std::optional<Functions> load()
    {
        SystemLibrary library(Functions::soname);
        Functions functions;
        functions.bind(library);
        if (!library.complete())
            return std::nullopt;
        return functions;
    }

    // Points `function` at the library's function of that name; null when it is missing.
    template <typename Function>
    void bind(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(symbol(name));
    }

    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;
    // Closes the library again when one of its functions was missing.
    ~SystemLibrary();

private:
    explicit SystemLibrary(const char* soname);
    void* symbol(const char* name);
    // True when the library and every function bound were found; otherwise logs why.
    bool complete() const;

    QByteArray soname_;
    void* handle_ = nullptr;
    QString openError_;
    QStringList missing_;
};

} // namespace kivano

// Binds the pointer `function` to the library's function of the same name.
#define KIVANO_BIND(library, function) (library).bind(function, #function)
