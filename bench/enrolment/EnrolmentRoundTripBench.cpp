#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <vector>

#include "bench/support/PeerSummary.h"
#include "common/OpenSslPtr.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "tests/support/FakeEnrolmentServer.h"

// The enrolment's certificate request (ImportPKCS10), sent the way the enrolment flows send it: a
// new client each time, so a TLS connection of its own, the SOAP request, the issued chain back
// and read. 1, 10 and 50 requests in a row against the fake enrolment server on a loopback port
// (running in a thread of its own), and as the peer curl sending the same request to the same
// server, one process per request, in the same run. keystead's client runs in this process, which
// has started already: curl's time is given less its bare start (`curl --version`, spawned the same
// way, each request and a bare start in turns), so that both sides are timed on the same work; each
// side's time is the median request times the count, so that a busy moment of the machine weighs
// on neither.
//
//     bench_enrolment_round_trip [--benchmark_filter=...]

extern char** environ;

using KeysteadTest::FakeEnrolmentServer;

namespace {

constexpr int Counts[] = {1, 10, 50};
constexpr int Runs = 3;
constexpr int TimeoutMs = 60000;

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
class ServerThread
{
public:
    bool start()
    {
        std::promise<QString> started;
        std::future<QString> address = started.get_future();
        m_thread.reset(QThread::create([this, &started] {
            FakeEnrolmentServer server;
            QEventLoop loop;
            m_loop = &loop;
            started.set_value(server.start() ? server.url() : QString());
            loop.exec();
        }));
        m_thread->start();
        m_url = address.get();
        return !m_url.isEmpty();
    }

    ~ServerThread()
    {
        if (m_thread) {
            QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
            m_thread->wait();
        }
    }

    const QString& url() const { return m_url; }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
    QString m_url;
};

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

    // curl started and ended with nothing to do: what each of its requests spends on starting.
    static bool peerBareStart()
    {
        char program[] = "curl";
        char version[] = "--version";
        char* argv[] = {program, version, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        int status = 0;
        const bool spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return spawned && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The same request sent by curl; true when it answered with the issued certificate.
    bool peerRoundTrip() const
    {
        const QByteArray output = folder.filePath(QStringLiteral("reply.xml")).toLocal8Bit();
        std::vector<QByteArray> words{"curl",
                                      "--silent",
                                      "--fail",
                                      "--cacert",
                                      KEYSTEAD_TEST_CA_CERT,
                                      "--header",
                                      "Content-Type: " + QByteArray(SoapProtocol::ContentType),
                                      "--header",
                                      "SOAPAction: " + QByteArray(SoapProtocol::SoapAction),
                                      "--data-binary",
                                      "@" + bodyFile.toLocal8Bit(),
                                      "--output",
                                      output,
                                      server.url().toLocal8Bit()};
        std::vector<char*> argv;
        for (QByteArray& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return false;
        }
        QFile reply(QString::fromLocal8Bit(output));
        return reply.open(QIODevice::ReadOnly) && reply.readAll().contains("certificate");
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
    std::vector<double> ours;
    std::vector<double> peer;
    std::vector<double> peerWhole;
    std::vector<double> starts;
    for (auto _ : state) {
        QElapsedTimer clock;
        std::vector<double> mine;
        for (int i = 0; i < count; ++i) {
            clock.restart();
            if (!bench->roundTrip()) {
                state.SkipWithError("the server issued nothing");
                return;
            }
            mine.push_back(clock.nsecsElapsed() / 1e6);
        }
        // Counted the same way as the peer's: as many median requests.
        ours.push_back(count * median(mine));
        state.SetIterationTime(ours.back() / 1000);
        // Each request and a bare start in turns, so that a busy moment weighs on both alike; the
        // peer's time is its requests less as many median bare starts.
        std::vector<double> requests;
        std::vector<double> bare;
        for (int i = 0; i < count; ++i) {
            clock.restart();
            if (!bench->peerRoundTrip()) {
                state.SkipWithError("curl got no certificate");
                return;
            }
            requests.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            if (!Bench::peerBareStart()) {
                state.SkipWithError("curl does not start");
                return;
            }
            bare.push_back(clock.nsecsElapsed() / 1e6);
        }
        starts.push_back(median(bare));
        peerWhole.push_back(median(requests));
        peer.push_back(count * std::max(0.0, median(requests) - median(bare)));
    }
    state.counters["curl_start_ms"] = median(starts);
    state.counters["curl_whole_ms_per_request"] = median(peerWhole);
    PeerSummary::instance().record(state, "enrolment", "curl, same request, less its bare start", "requests", count,
                                   ours, peer);
}

BENCHMARK(BM_CertificateRequest)
    ->Arg(Counts[0])
    ->Arg(Counts[1])
    ->Arg(Counts[2])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Runs)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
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
