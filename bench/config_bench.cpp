// Times Save and Load of a full configuration file through the main window (QSaveFile, the
// all-or-nothing reader and the apply steps), the register tables filled with varied values.
//
//   config_bench FILE RUNS     prints the median milliseconds of each
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "app/MainForm.h"
#include "view/RegisterStore.h"

namespace {

template <typename F> double MedianMs(int runs, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!f()) {
            std::fprintf(stderr, "failed\n");
            std::exit(1);
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: config_bench FILE RUNS\n");
        return 2;
    }
    const QString path = argv[1];
    const int runs = std::atoi(argv[2]);
    tarrabel::TMainForm form;
    form.SetMessageSink([](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    std::mt19937 rng(1);
    for (int t = 0; t < 4; ++t) {
        const auto table = static_cast<tarrabel::RegisterStore::Table>(t);
        for (int slot = 1; slot <= 5; ++slot) {
            for (int cell = 1; cell <= tarrabel::RegisterStore::CellCount(table); ++cell) {
                form.Store().SetCell(table, slot, cell, static_cast<std::int32_t>(rng() % 65536));
            }
        }
    }
    const double save = MedianMs(runs, [&] { return form.SaveConfigTo(path); });
    const double load = MedianMs(runs, [&] { return form.LoadConfigFrom(path); });
    std::printf("save_ms=%.1f load_ms=%.1f\n", save, load);
    return 0;
}
