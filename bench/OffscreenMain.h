#pragma once

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace kivano::bench {

// Runs the benchmarks of a program that needs a GUI application (images, fonts; widgets with
// QApplication) but no display.
template <class Application = QGuiApplication>
int runOffscreen(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kivano::bench
