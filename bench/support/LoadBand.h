#pragma once

namespace benchmark {
class State;
}

// The load a row of the README's table is measured at. On a shared machine a peer's process start
// costs many times its idle CPU and keystead's views grow far less, so a row's CPU ratio holds only
// at a stated load: bench/performance-table.sh names a band of the 1-minute load average
// (KEYSTEAD_BENCH_LOAD_BAND) and each row, once its tokens or stores are made (whose making on
// every core lifts the load itself), waits before its first measured run until the load is within
// it, for at most KEYSTEAD_BENCH_LOAD_WAIT seconds (default 900), then runs whatever the load and
// says so. Without a band a row runs at once, as before.
class LoadBand
{
public:
    struct Hold
    {
        double band = -1;   // below 0: no band named
        double load = -1;   // the 1-minute load as the runs began
        double waitedS = 0; // seconds waited for it
        bool within = true; // whether the runs began within the band
    };

    // Waits, printing on standard error what it waits for; then records the hold on the row's
    // counters (load_band, load_before, load_waited_s, load_in_band).
    static Hold holdRow(benchmark::State& state);

private:
    static Hold waitUntilWithin(double band, double maxWaitS);
    // The value of a variable as a number from 0 on; `fallback` when unset or not such a number.
    static double numberFrom(const char* variable, double fallback);
};
