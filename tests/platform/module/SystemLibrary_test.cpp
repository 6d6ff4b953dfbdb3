/*
 * Opens system libraries at run time through small description structs and checks both outcomes:
 * functions that can be called, or an empty result with one logged line saying why. A struct gives
 * a soname and a bind method that passes its function pointers to KIVANO_BIND. SystemLibrary::load
 * returns the filled struct as an optional, while SystemLibrary::functions gives a pointer that is
 * null on failure.
 */
#include "platform/module/SystemLibrary.h"
#include "support/CapturedOutput.h"
#include "support/QtPrinters.h"

#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace kivano;
using namespace kivano::test;

namespace {

struct Zlib {
    static constexpr const char* soname = "libz.so.1";
    // The type comes from the zlib header, so the pointer cannot drift from the real signature.
    // The leading :: is needed because the member has the function's own name.
    decltype(&::zlibVersion) zlibVersion = nullptr;
    void bind(SystemLibrary& library) { KIVANO_BIND(library, zlibVersion); }
};

struct AbsentLibrary {
    static constexpr const char* soname = "libkivano-absent.so.3";
    decltype(&::zlibVersion) zlibVersion = nullptr;
    void bind(SystemLibrary& library) { KIVANO_BIND(library, zlibVersion); }
};

// A library that is there, asked for one function it has and one it lacks.
struct ZlibWithAnAbsentFunction {
    static constexpr const char* soname = "libz.so.1";
    decltype(&::zlibVersion) zlibVersion = nullptr;
    // No header declares this function, so it borrows zlibVersion's type; the lookup fails on the
    // name.
    decltype(&::zlibVersion) kivano_absent_function = nullptr;
    void bind(SystemLibrary& library)
    {
        KIVANO_BIND(library, zlibVersion);
        KIVANO_BIND(library, kivano_absent_function);
    }
};

} // namespace

TEST(SystemLibrary, BindsTheFunctionsOfALibraryOpenedByItsSoname)
{
    const LoggedLines logged;
    const auto zlib = SystemLibrary::load<Zlib>();
    ASSERT_TRUE(zlib);
    EXPECT_STREQ(zlib->zlibVersion(), ZLIB_VERSION);
    EXPECT_EQ(logged.lines(), QStringList());
    EXPECT_EQ(SystemLibrary::functions<Zlib>()->zlibVersion, zlib->zlibVersion);
}

TEST(SystemLibrary, GivesNothingAndOneLineSayingWhyWhenSomethingIsMissing)
{
    const struct {
        const char* missing;
        std::function<bool()> loads;
        QString line;
    } cases[] = {
        {"the library", [] { return SystemLibrary::load<AbsentLibrary>().has_value(); },
         QStringLiteral("libkivano-absent.so.3 could not be loaded: libkivano-absent.so.3: cannot open shared object "
                        "file: No such file or directory")},
        {"a function", [] { return SystemLibrary::load<ZlibWithAnAbsentFunction>().has_value(); },
         QStringLiteral("libz.so.1 could not be loaded: it lacks kivano_absent_function")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        // Made anew for each case and before the load, so the first case's line is not counted in
        // the second.
        const LoggedLines logged;
        EXPECT_FALSE(c.loads());
        EXPECT_EQ(logged.lines(), QStringList{c.line});
    }
    EXPECT_EQ(SystemLibrary::functions<AbsentLibrary>(), nullptr) << "nor when asked from the program";
}
