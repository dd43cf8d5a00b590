#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <algorithm>
#include <vector>

#include "app/entry/ProgramStart.h"
#include "bench/support/LoadBand.h"
#include "bench/support/PeerSummary.h"
#include "bench/support/Runs.h"
#include "common/OpenSslPtr.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/FakeEnrolmentServerThread.h"
#include "tests/support/ReplyInjector.h"

// The enrolment's certificate request (ImportPKCS10), sent the way the enrolment flows send it: a
// new client each time, so a TLS connection of its own, the SOAP request, the issued chain back
// and read. 1, 10 and 50 requests in a row against the fake enrolment server on a loopback port
// (running in a thread of its own), and as the peer curl sending the same request to the same
// server, one process per request, in the same run: each run sends the requests of keystead's
// client, then curl's, each curl request followed by a bare start of curl (`curl --version`),
// spawned the same way. keystead's client runs in this process, which has started already: curl's
// time is given less its bare start (the median of all the row's bare starts, taken off each of its
// requests), so that both sides are timed on the same work. Each side's time of a run is the sum of
// its requests; CPU time beside it: keystead's, this process's less the server thread's; curl's, its
// user and system time less its bare start's. A single request runs ten times, so that the bare
// start is known well enough for its ratio. A second row sets keystead's runs less its reading of
// the answer (the issued chain out of the SOAP reply, which curl only writes to a file) against the
// same curl figures, so that both sides do the same work.
//
//     bench_enrolment_round_trip [--benchmark_filter=...]

extern char** environ;

using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::ReplyInjector;

namespace {

constexpr int Counts[] = {1, 10, 50};
// Runs of each count: more of one request, whose figures are the smallest.
constexpr int RunsOfOne = 10;
constexpr int RunsOfMany = 3;
constexpr int TimeoutMs = 60000;
// Readings of the server's answer that give keystead's cost of reading it.
constexpr int Readings = 20;

// A PKCS#10 request of a fresh key, DER.
QByteArray certificateRequest()
{
    const EvpPkeyPtr key(EVP_EC_gen("P-256"));
    const X509ReqPtr request(X509_REQ_new());
    X509_NAME* name = X509_REQ_get_subject_name(request.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Maria Exemplo"),
                               -1, -1, 0);
    X509_REQ_set_pubkey(request.get(), key.get());
    X509_REQ_sign(request.get(), key.get(), EVP_sha256());
    unsigned char* der = nullptr;
    const int length = i2d_X509_REQ(request.get(), &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), std::max(length, 0));
    OPENSSL_free(der);
    return bytes;
}

// The fake enrolment server in a thread of its own, so that a peer process that this thread waits
// for is answered meanwhile.
using ServerThread = KeysteadTest::FakeEnrolmentServerThread;

struct Bench
{
    QTemporaryDir folder;
    ServerThread server;
    QByteArray body;
    QString bodyFile;
    QString error;
    FakeEnrolmentServer::Order order;

    bool prepare()
    {
        const QByteArray request = certificateRequest();
        body = EnrolmentRequestBuilder().buildImportPKCS10(request.toBase64(), order.requestId, "perso", "", "", "");
        bodyFile = folder.filePath(QStringLiteral("request.xml"));
        QFile file(bodyFile);
        if (!folder.isValid() || request.isEmpty() || !file.open(QIODevice::WriteOnly) ||
            file.write(body) != body.size()) {
            error = QStringLiteral("cannot make the request");
            return false;
        }
        if (!server.start()) {
            error = QStringLiteral("the fake enrolment server does not start");
            return false;
        }
        return true;
    }

    // One request as the flows send it; true when the issued chain came back.
    bool roundTrip() const
    {
        NetworkManager client(body, ImportPKCS10Kind, order.requestId, server.url(), nullptr);
        QEventLoop loop;
        bool issued = false;
        QObject::connect(&client, &NetworkManager::certificateReceived, &loop, [&] {
            issued = !client.certificateChain().getCertsMY_List().isEmpty();
            loop.quit();
        });
        QObject::connect(&client, &SoapClientBase::replyError, &loop, &QEventLoop::quit);
        QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
        client.initialize();
        loop.exec();
        return issued;
    }

    // One run of curl: its wall time and its CPU time (user and system, from wait4), or none.
    struct Spawned
    {
        bool ok = false;
        double ms = 0;
        double cpuMs = 0;
    };

    static Spawned spawn(std::vector<QByteArray> words, bool quiet)
    {
        std::vector<char*> argv;
        for (QByteArray& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        QElapsedTimer clock;
        clock.start();
        pid_t child = 0;
        int status = 0;
        struct rusage usage
        {
        };
        const bool spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        Spawned run;
        run.ok = spawned && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0;
        run.ms = clock.nsecsElapsed() / 1e6;
        const auto ms = [](const timeval& time) {
            return time.tv_sec * 1e3 + time.tv_usec / 1e3;
        };
        run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
        return run;
    }

    // What keystead's client does that curl does not: reading the issued chain out of the server's
    // answer (the SOAP reply, Base64, the certificates), handed to a client as the network hands it
    // over. The answer is the one curl wrote for the same request. Each reading's time, wall and CPU.
    Runs replyReadings() const
    {
        Runs readings;
        QFile file(folder.filePath(QStringLiteral("reply.xml")));
        if (!file.open(QIODevice::ReadOnly)) {
            return readings;
        }
        const QByteArray reply = file.readAll();
        for (int i = 0; i < Readings; ++i) {
            ReplyInjector<NetworkManager> client(body, ImportPKCS10Kind, order.requestId, server.url(), nullptr);
            bool issued = false;
            QObject::connect(&client, &NetworkManager::certificateReceived, &client,
                             [&] { issued = !client.certificateChain().getCertsMY_List().isEmpty(); });
            QElapsedTimer clock;
            clock.start();
            const double cpu = processCpuMs() - server.cpuMs();
            client.deliver(reply);
            const double cpuMs = processCpuMs() - server.cpuMs() - cpu;
            if (!issued) {
                return Runs();
            }
            readings.add(clock.nsecsElapsed() / 1e6, cpuMs, -1);
        }
        return readings;
    }

    // curl started and ended with nothing to do: what each of its requests spends on starting.
    static Spawned peerBareStart() { return spawn({"curl", "--version"}, true); }

    // The same request sent by curl; not ok unless it answered with the issued certificate.
    Spawned peerRoundTrip() const
    {
        const QByteArray output = folder.filePath(QStringLiteral("reply.xml")).toLocal8Bit();
        Spawned run = spawn({"curl", "--silent", "--fail", "--cacert", KEYSTEAD_TEST_CA_CERT, "--header",
                             "Content-Type: " + QByteArray(SoapProtocol::ContentType), "--header",
                             "SOAPAction: " + QByteArray(SoapProtocol::SoapAction), "--data-binary",
                             "@" + bodyFile.toLocal8Bit(), "--output", output, server.url().toLocal8Bit()},
                            false);
        QFile reply(QString::fromLocal8Bit(output));
        run.ok = run.ok && reply.open(QIODevice::ReadOnly) && reply.readAll().contains("certificate");
        return run;
    }
};

Bench* bench = nullptr;

void BM_CertificateRequest(benchmark::State& state)
{
    if (bench == nullptr || !bench->error.isEmpty()) {
        state.SkipWithError(bench != nullptr ? bench->error.toUtf8().constData() : "not prepared");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    Runs ours;
    // Each run's curl requests, whole, and every bare start of the row.
    Runs requests;
    Runs bare;
    LoadBand::holdRow(state);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = processCpuMs() - bench->server.cpuMs();
        for (int i = 0; i < count; ++i) {
            if (!bench->roundTrip()) {
                state.SkipWithError("the server issued nothing");
                return;
            }
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        const double cpuMs = processCpuMs() - bench->server.cpuMs() - cpu;
        ours.add(ms, cpuMs);
        state.SetIterationTime(ms / 1000);
        double peerMs = 0;
        double peerCpuMs = 0;
        for (int i = 0; i < count; ++i) {
            const Bench::Spawned request = bench->peerRoundTrip();
            const Bench::Spawned start = Bench::peerBareStart();
            if (!request.ok || !start.ok) {
                state.SkipWithError("curl got no certificate, or does not start");
                return;
            }
            peerMs += request.ms;
            peerCpuMs += request.cpuMs;
            bare.add(start.ms, start.cpuMs);
        }
        requests.add(peerMs, peerCpuMs);
        std::printf("  %d request%s: %.1f ms, %.1f ms CPU; curl %.1f ms, %.1f ms CPU (bare starts so far: median "
                    "%.1f ms, %.1f ms CPU); load %s\n",
                    count, count == 1 ? "" : "s", ms, cpuMs, peerMs, peerCpuMs, bare.medianWall(), bare.medianCpu(),
                    loadAverageText().c_str());
        std::fflush(stdout);
    }
    // Each run's requests less as many bare starts as it made, at the row's median.
    Runs peer;
    for (std::size_t run = 0; run < requests.count(); ++run) {
        peer.add(std::max(0.0, requests.wallMs()[run] - count * bare.medianWall()),
                 std::max(0.0, requests.cpuMs()[run] - count * bare.medianCpu()), -1);
    }
    state.counters["curl_start_ms"] = bare.medianWall();
    state.counters["curl_start_cpu_ms"] = bare.medianCpu();
    state.counters["curl_whole_ms"] = requests.medianWall();
    PeerSummary::instance().record(state, "enrolment round trip", "curl, same request, less its bare start",
                                   "requests", count, ours, peer);
    // The same work on both sides: keystead's runs less its readings of the answer, which curl only
    // writes to a file.
    const Runs readings = bench->replyReadings();
    if (readings.empty()) {
        state.SkipWithError("the answer curl wrote does not read as the issued chain");
        return;
    }
    state.counters["reading_ms"] = readings.medianWall();
    state.counters["reading_cpu_ms"] = readings.medianCpu();
    PeerSummary::instance().add("round trip less the reading", "curl, same request, less its bare start", count,
                                ours.less(count * readings.medianWall(), count * readings.medianCpu()), peer);
}

BENCHMARK(BM_CertificateRequest)
    ->Arg(Counts[0])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(runCount(RunsOfOne))
    ->UseManualTime();
BENCHMARK(BM_CertificateRequest)
    ->Arg(Counts[1])
    ->Arg(Counts[2])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(runCount(RunsOfMany))
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    QCoreApplication application(argc, argv);
    Bench prepared;
    bench = &prepared;
    if (!prepared.prepare()) {
        std::fprintf(stderr, "bench_enrolment_round_trip: %s\n", qPrintable(prepared.error));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PeerSummary::instance().print("request");
    bench = nullptr;
    return prepared.error.isEmpty() ? 0 : 1;
}
