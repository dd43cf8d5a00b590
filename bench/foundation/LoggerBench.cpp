#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/entry/ProgramStart.h"
#include "bench/support/Runs.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

// What a log statement costs when it is written (formatted, converted, written and flushed to a
// file) and when the level filters it out, which is what most trace statements cost in a run. Each
// runs five times over; the aggregates give the mean, median, worst and best, wall beside CPU time.

namespace {

class FileLog
{
public:
    explicit FileLog(int level)
    {
        if (initLogger(ModeBasic, LogToFile, level, m_dir.filePath("bench.log")) != 0) {
            m_failed = true;
        }
    }
    ~FileLog()
    {
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
    }
    bool failed() const { return m_failed; }

private:
    QTemporaryDir m_dir;
    bool m_failed = false;
};

void BM_WrittenStatement(benchmark::State& state)
{
    FileLog log(LogInfo);
    if (log.failed()) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    const QString label = QStringLiteral("Token label");
    int slot = 0;
    for (auto _ : state) {
        LOG_INFO << "Slot" << ++slot << "holds" << label;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WrittenStatement)->Apply(withSpread);

void BM_FormatLine(benchmark::State& state)
{
    const QString text = QStringLiteral("Slot 1 holds \"Token label\" ");
    for (auto _ : state) {
        benchmark::DoNotOptimize(LogMessage::formatLine(LogInfo, text));
    }
}
BENCHMARK(BM_FormatLine)->Apply(withSpread);

void BM_FilteredOutStatement(benchmark::State& state)
{
    FileLog log(LogError);
    const QString label = QStringLiteral("Token label");
    int slot = 0;
    for (auto _ : state) {
        LOG_DEBUG << "Slot" << ++slot << "holds" << label;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FilteredOutStatement)->Apply(withSpread);

void BM_TraceScopeBelowTrace(benchmark::State& state)
{
    FileLog log(LogInfo);
    for (auto _ : state) {
        TRACE_NAMED_SCOPE(ModeBasic, "method", "Class");
        benchmark::DoNotOptimize(scope.result);
    }
}
BENCHMARK(BM_TraceScopeBelowTrace)->Apply(withSpread);

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    runRegisteredBenchmarks(&argc, argv);
    return 0;
}
