#pragma once

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace kivano::bench {

// Runs the benchmarks of a program that needs a GUI application (images, fonts) but no display.
inline int runOffscreen(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kivano::bench
