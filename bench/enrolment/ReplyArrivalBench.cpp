#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/entry/ProgramStart.h"
#include "bench/support/GuiStallWatch.h"
#include "bench/support/PeerSummary.h"
#include "bench/support/Runs.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapClientBase.h"
#include "enrolment/SoapProtocol.h"
#include "tests/enrolment/ClientSignals.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/FakeEnrolmentServerThread.h"

// The GUI thread's longest step while a request's reply arrives over the network and is handled:
// an order's answer (GetRequestData) from the fake enrolment server on a loopback port, over TLS,
// the server in a thread of its own so that the GUI thread's time is the client's alone. The answer
// is grown by a comment to just under the size cap (4 MiB) and sent with a Content-Length,
// compressed, without a length (ending with the connection), or in chunks; or it runs on to 32 MiB,
// without a length or in chunks, and is refused once it passes the cap. Freed blocks are cleared
// while the request runs, as the program has it. Each run sends the order's answer as it is (a few KiB) and then the large
// one, so that the machine's load weighs on both alike: the table sets each large answer's longest
// step against the small answer's. Each run's line gives both steps, wall (how late a 5 ms tick on
// the GUI thread came) and CPU (what the thread used from one tick to the next), the time until the
// client had said its word, and what it said.
//
//     bench_enrolment_reply_arrival [--benchmark_filter=...]

using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::FakeEnrolmentServerThread;

namespace {

constexpr int RunCount = 7;
constexpr int TimeoutMs = 120000;
constexpr int NearTheCap = SoapClientBase::MaxReplySize - 4096;
constexpr int PastTheCap = 32 * 1024 * 1024;

struct Shape
{
    const char* name;
    int bytes;
    bool withoutLength;
    int chunkBytes;
    bool compressed = false;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all{
        {"just under the cap, with its length", NearTheCap, false, 0},
        {"just under the cap, compressed", NearTheCap, false, 0, true},
        {"just under the cap, without a length", NearTheCap, true, 0},
        {"just under the cap, in chunks of 16 KiB", NearTheCap, false, 16 * 1024},
        {"just under the cap, in chunks of 1 KiB", NearTheCap, false, 1024},
        {"32 MiB without a length, refused at the cap", PastTheCap, true, 0},
        {"32 MiB in chunks of 16 KiB, refused at the cap", PastTheCap, false, 16 * 1024},
    };
    return all;
}

const QString SmallAnswer = QStringLiteral("small answer");

QString scenarioName(std::size_t shape)
{
    return QStringLiteral("shape-%1").arg(shape);
}

// Started in main(), and ended there before the application object goes.
std::unique_ptr<FakeEnrolmentServerThread> serverThread;

FakeEnrolmentServerThread& server()
{
    return *serverThread;
}

bool startServer()
{
    serverThread = std::make_unique<FakeEnrolmentServerThread>();
    return serverThread->start([](FakeEnrolmentServer& server) {
        for (std::size_t i = 0; i < shapes().size(); ++i) {
            const Shape& shape = shapes()[i];
            const FakeEnrolmentServer::Scenario padded =
                FakeEnrolmentServer::paddedAnswer(shape.bytes, shape.withoutLength, shape.chunkBytes);
            const bool compressed = shape.compressed;
            server.addScenario(scenarioName(i), [padded, compressed](FakeEnrolmentServer& server,
                                                                     const FakeEnrolmentServer::Request& request) {
                FakeEnrolmentServer::Reply reply = padded(server, request);
                reply.gzip = compressed;
                return reply;
            });
        }
        server.addScenario(SmallAnswer, FakeEnrolmentServer::paddedAnswer(0));
    });
}

struct Run
{
    double stallMs = 0;
    double cpuMs = 0;
    double answeredMs = 0;
    std::string said;
};

// One request answered as the scenario says, watched from before it is sent until the client has
// said its word and its own steps after that have run.
Run runOnce(const QString& scenario, GuiStallWatch& watch)
{
    server().run([scenario](FakeEnrolmentServer& server) { server.useScenario(scenario); });
    const FakeEnrolmentServer::Order order;
    NetworkManager client(EnrolmentRequestBuilder().buildGetRequestData(order.requestId, order.password),
                          GetRequestDataKind, order.requestId, server().url(), nullptr);
    ClientSignals seen(&client);
    Run run;
    QElapsedTimer clock;
    watch.start();
    clock.start();
    client.initialize();
    QDeadlineTimer deadline(TimeoutMs);
    while (seen.events.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    run.answeredMs = clock.nsecsElapsed() / 1e6;
    // The client's steps after its word: a large reply's document and memory go on a thread of the
    // pool.
    QCoreApplication::processEvents();
    watch.stop();
    QThreadPool::globalInstance()->waitForDone();
    run.stallMs = watch.longestStallMs();
    run.cpuMs = watch.longestCpuMs();
    run.said = seen.events.isEmpty() ? std::string("nothing") : seen.events.first().left(60).toStdString();
    return run;
}

void BM_ReplyArrival(benchmark::State& state)
{
    const std::size_t index = static_cast<std::size_t>(state.range(0));
    const Shape& shape = shapes().at(index);
    Runs large;
    Runs small;
    GuiSteps longest;
    std::string said;
    GuiStallWatch watch;
    // Not counted: the first request of a shape pays for what the later ones find ready.
    runOnce(SmallAnswer, watch);
    runOnce(scenarioName(index), watch);
    for (auto _ : state) {
        const Run baseline = runOnce(SmallAnswer, watch);
        small.add(baseline.stallMs, baseline.cpuMs);
        const std::string baselineSteps = watch.describeLongSteps();
        const Run run = runOnce(scenarioName(index), watch);
        large.add(run.stallMs, run.cpuMs);
        longest.add({run.stallMs, run.cpuMs});
        said = run.said;
        std::printf("  %s: step %.1f / %.1f ms, answered in %.1f ms (%s); small answer: step %.1f / %.1f ms, "
                    "answered in %.1f ms; load %s\n",
                    shape.name, run.stallMs, run.cpuMs, run.answeredMs, run.said.c_str(), baseline.stallMs,
                    baseline.cpuMs, baseline.answeredMs, loadAverageText().c_str());
        std::fputs(baselineSteps.c_str(), stdout);
        std::fputs(watch.describeLongSteps().c_str(), stdout);
        state.SetIterationTime(run.stallMs / 1000);
        std::fflush(stdout);
    }
    state.counters["bytes"] = shape.bytes;
    state.counters["step_cpu_ms"] = large.medianCpu();
    state.counters["worst_step_cpu_ms"] = large.worstCpu();
    state.counters["small_step_cpu_ms"] = small.medianCpu();
    state.SetLabel(std::string(shape.name) + ": " + said);
    PeerSummary::instance().add(std::string(shape.name) + ": " + said.substr(0, 40), SmallAnswer.toStdString(),
                                shape.bytes, large, small, longest);
}

void shapeArguments(benchmark::internal::Benchmark* benchmark)
{
    for (std::size_t i = 0; i < shapes().size(); ++i) {
        benchmark->Arg(static_cast<int>(i));
    }
}

BENCHMARK(BM_ReplyArrival)
    ->Apply(shapeArguments)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(RunCount)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!startServer()) {
        std::fprintf(stderr, "The fake enrolment server does not start.\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    serverThread.reset();
    std::printf("\nThe rows' times are the GUI thread's longest step of each run from the request's start until the "
                "client had handled the reply, wall (how late the 5 ms tick came) and CPU, with freed blocks cleared "
                "while the request ran; the peer is the order's answer as it is (a few KiB), sent in the same runs.\n");
    PeerSummary::instance().print("byte");
    return 0;
}
