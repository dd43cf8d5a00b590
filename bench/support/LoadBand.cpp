#include "bench/support/LoadBand.h"

#include "bench/support/Runs.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The 1-minute load moves by about a sixtieth of its distance to the run queue each second: a look
// every five seconds sees a falling load cross the band within a few hundredths of it.
constexpr std::chrono::seconds Poll{5};
constexpr double DefaultMaxWaitS = 900;

} // namespace

double LoadBand::numberFrom(const char* variable, double fallback)
{
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0 ? value : fallback;
}

LoadBand::Hold LoadBand::waitUntilWithin(double band, double maxWaitS)
{
    Hold hold;
    hold.band = band;
    const auto started = std::chrono::steady_clock::now();
    const auto waited = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    bool told = false;
    for (;;) {
        hold.load = loadAverage();
        hold.waitedS = waited();
        if (hold.load < 0) {
            // No load to read (no /proc): nothing to hold the row for, and nothing to claim for it.
            hold.within = false;
            return hold;
        }
        if (hold.load <= band) {
            hold.within = true;
            break;
        }
        if (hold.waitedS >= maxWaitS) {
            hold.within = false;
            break;
        }
        if (!told) {
            std::fprintf(stderr, "  load %.2f above the band %.2f: the row waits (at most %.0f s)\n", hold.load, band,
                         maxWaitS);
            told = true;
        }
        std::this_thread::sleep_for(Poll);
    }
    if (told || !hold.within) {
        std::fprintf(stderr, "  load %.2f after %.0f s: %s\n", hold.load, hold.waitedS,
                     hold.within ? "within the band, the row runs" : "still above the band, the row runs out of it");
    }
    return hold;
}

LoadBand::Hold LoadBand::holdRow(benchmark::State& state)
{
    const double band = numberFrom("KEYSTEAD_BENCH_LOAD_BAND", -1);
    if (band < 0) {
        return Hold();
    }
    const Hold hold = waitUntilWithin(band, numberFrom("KEYSTEAD_BENCH_LOAD_WAIT", DefaultMaxWaitS));
    state.counters["load_band"] = hold.band;
    state.counters["load_before"] = hold.load;
    state.counters["load_waited_s"] = hold.waitedS;
    state.counters["load_in_band"] = hold.within ? 1 : 0;
    return hold;
}
