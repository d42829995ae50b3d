// The main of every benchmark program: Qt's application object (offscreen where widgets are
// measured), then Google Benchmark.
#include <benchmark/benchmark.h>

#ifdef TALLYVANE_BENCH_WIDGETS
#include <QApplication>
using TBenchApp = QApplication;
#else
#include <QCoreApplication>
using TBenchApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef TALLYVANE_BENCH_WIDGETS
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TBenchApp App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
