#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <vector>

#include "app/entry/ProgramStart.h"
#include "bench/support/CertificateBundle.h"
#include "bench/support/GuiStallWatch.h"
#include "bench/support/LoadBand.h"
#include "bench/support/PeerSummary.h"
#include "bench/support/Runs.h"
#include "bench/ui/BenchWindow.h"
#include "common/OpenSslPtr.h"
#include "crypto/QSystemCertificate.h"
#include "crypto/SystemCertificateRecords.h"
#include "ui/MainWindow.h"
#include "ui/certificates/QViewCertificateDialog.h"

// The certificate viewer of keystead's real main window opening a store certificate whose chain
// of 1, 3 and 6 certificates lies in the personal, intermediate and root stores (the viewer reads
// the chain from the stores and shows the certificate's fields and its path), from its building
// until it is shown, against `openssl pkcs7 -print_certs -text` printing the same chain from one
// bundle in the same run. The peer's time is its whole run, which is what one waits for to read a
// chain with it: at these sizes its bare start (`openssl version`, run beside it, on each run's line
// and in "peer_start_ms") is most of it, and on a loaded machine the wall time of so short a process
// varies with the load more than with its work.
//
//     bench_ui_viewer [--benchmark_filter=...]

namespace {

constexpr int Depths[] = {1, 3, 6};
constexpr int RunCount = 9;

// A chain of `depth` certificates, the root first, each with a key of its own.
std::vector<QByteArray> makeChain(int depth)
{
    std::vector<QByteArray> chain;
    X509Ptr issuer;
    EvpPkeyPtr issuerKey;
    for (int level = 0; level < depth; ++level) {
        EvpPkeyPtr key(EVP_RSA_gen(2048));
        X509Ptr made(X509_new());
        X509_set_version(made.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(made.get()), 1000 + level);
        X509_gmtime_adj(X509_getm_notBefore(made.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(made.get()), 3650L * 24 * 3600);
        const bool leaf = level == depth - 1;
        const QByteArray common = leaf ? QByteArray("Viewer Leaf") : "Viewer CA " + QByteArray::number(level);
        X509_NAME* name = X509_get_subject_name(made.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common.data()),
                                   -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Bench"), -1,
                                   -1, 0);
        X509_set_issuer_name(made.get(), issuer ? X509_get_subject_name(issuer.get()) : name);
        X509_set_pubkey(made.get(), key.get());
        X509* signer = issuer ? issuer.get() : made.get();
        CertificateBundle::addExtension(made.get(), signer, NID_basic_constraints, leaf ? "critical,CA:FALSE" : "critical,CA:TRUE");
        CertificateBundle::addExtension(made.get(), signer, NID_key_usage,
                     leaf ? "critical,digitalSignature,keyEncipherment" : "critical,keyCertSign,cRLSign");
        CertificateBundle::addExtension(made.get(), signer, NID_subject_key_identifier, "hash");
        CertificateBundle::addExtension(made.get(), signer, NID_authority_key_identifier, "keyid:always");
        if (leaf) {
            CertificateBundle::addExtension(made.get(), signer, NID_ext_key_usage, "clientAuth,emailProtection");
            CertificateBundle::addExtension(made.get(), signer, NID_info_access, "OCSP;URI:http://127.0.0.1:1/ocsp");
        }
        X509_sign(made.get(), issuerKey ? issuerKey.get() : key.get(), EVP_sha256());
        chain.push_back(CertificateBundle::der(made.get()));
        issuer = std::move(made);
        issuerKey = std::move(key);
    }
    return chain;
}

class ViewerBench
{
public:
    static ViewerBench*& instance()
    {
        static ViewerBench* bench = nullptr;
        return bench;
    }

    bool prepare() { return m_bench.prepare({"Viewer"}); }

    // For each depth a store root: the root certificate in ROOT, the intermediates in CA, the leaf in
    // MY; and the bundle the peer prints.
    bool makeStores()
    {
        for (int depth : Depths) {
            const std::vector<QByteArray> chain = makeChain(depth);
            for (size_t level = 0; level < chain.size(); ++level) {
                const bool leaf = level + 1 == chain.size();
                const char* store = leaf ? "MY" : (level == 0 ? "ROOT" : "CA");
                const QString folder = storeRoot(depth) + QStringLiteral("/stores/CurrentUser/") + QLatin1String(store);
                if (!CertificateBundle::writeToStore(folder, chain[level])) {
                    return m_bench.fail(QStringLiteral("cannot write the store certificates"));
                }
            }
            if (!CertificateBundle::write(bundlePath(depth), QVector<QByteArray>(chain.begin(), chain.end()))) {
                return m_bench.fail(QStringLiteral("cannot write the bundle"));
            }
        }
        return true;
    }

    QString storeRoot(int depth) const { return m_bench.path(QStringLiteral("stores-%1").arg(depth)); }
    QString bundlePath(int depth) const { return storeRoot(depth) + QStringLiteral("/chain.p7b"); }
    BenchWindow& bench() { return m_bench; }
    GuiStallWatch& stall() { return m_stall; }

private:
    BenchWindow m_bench;
    GuiStallWatch m_stall;
};

void BM_Viewer(benchmark::State& state)
{
    ViewerBench* bench = ViewerBench::instance();
    if (bench == nullptr || !bench->bench().ok()) {
        state.SkipWithError(bench != nullptr ? bench->bench().error().toUtf8().constData() : "not prepared");
        return;
    }
    const int depth = static_cast<int>(state.range(0));
    qputenv("KEYSTEAD_STORE_DIR", bench->storeRoot(depth).toLocal8Bit());
    MainWindow& window = bench->bench().window();
    const QVector<QSharedPointer<QSystemCertificate>> records = SystemCertificateRecords::read(window.pkcsManager());
    if (records.size() != 1) {
        state.SkipWithError("the personal store does not hold the leaf");
        return;
    }
    static bool warm = false;
    if (!warm) {
        // The process's first two viewers, unmeasured but reported, each a cost paid once whatever the
        // chain: under the first the window paints for the first time and the font's glyphs are
        // loaded; the second's window buffer (800 by 600 pixels, 1.9 MB) is the first the C library
        // takes from its heap, which grows by it (some 900 page faults, 2 ms): it gave the first
        // buffer back to the system and takes the next ones from its heap from then on. Some viewers
        // later the heap grows by a buffer once more, when smaller blocks have taken part of the room
        // a buffer left (some 470 faults, about a millisecond); which viewer that is varies. The first
        // measured viewer of each chain is the first to read its certificates' public keys: it is
        // measured, as a user meets it.
        warm = true;
        for (const char* which : {"first", "second"}) {
            const double cpu = processCpuMs();
            QElapsedTimer clock;
            clock.start();
            {
                QViewCertificateDialog viewer(window.pkcsManager(), *records.first(), &window);
                viewer.show();
                QCoreApplication::processEvents();
                std::printf("  %s viewer of the process, unmeasured: %.1f ms, %.1f ms CPU; load %s\n", which,
                            clock.nsecsElapsed() / 1e6, processCpuMs() - cpu, loadAverageText().c_str());
            }
            runFor(20);
        }
    }
    Runs ours;
    Runs peerWhole;
    Runs peerBare;
    GuiSteps stall;
    const auto openssl = [&](bool print) {
        return bench->bench().runTool(QStringLiteral("openssl"),
                                      print ? QStringList{"pkcs7", "-inform", "DER", "-in", bench->bundlePath(depth),
                                                          "-print_certs", "-text", "-noout"}
                                            : QStringList{"version"});
    };
    LoadBand::holdRow(state);
    for (auto _ : state) {
        bench->stall().start();
        QElapsedTimer clock;
        clock.start();
        const double cpu = processCpuMs();
        double ms = 0;
        double cpuMs = 0;
        {
            QViewCertificateDialog viewer(window.pkcsManager(), *records.first(), &window);
            viewer.show();
            QCoreApplication::processEvents();
            ms = clock.nsecsElapsed() / 1e6;
            cpuMs = processCpuMs() - cpu;
        }
        runFor(20);
        bench->stall().stop();
        stall.add(bench->stall().longest());
        ours.add(ms, cpuMs);
        state.SetIterationTime(ms / 1000);
        const BenchWindow::ToolRun whole = openssl(true);
        const BenchWindow::ToolRun bare = openssl(false);
        if (!whole.ok || !bare.ok) {
            state.SkipWithError("openssl cannot print the chain");
            return;
        }
        peerWhole.add(whole.ms, whole.cpuMs);
        peerBare.add(bare.ms, bare.cpuMs);
        std::printf("  viewer, chain of %d: %.1f ms, %.1f ms CPU, step %.1f / %.1f ms; openssl %.1f ms, %.1f ms CPU "
                    "(bare start %.1f ms, %.1f ms CPU); load %s\n",
                    depth, ms, cpuMs, bench->stall().longest().wallMs, bench->stall().longest().cpuMs, whole.ms,
                    whole.cpuMs, bare.ms, bare.cpuMs, loadAverageText().c_str());
        std::fputs(bench->stall().describeLongSteps().c_str(), stdout);
        std::fflush(stdout);
    }
    PeerSummary::instance().record(state, "viewer", "openssl pkcs7 -print_certs -text, the whole run", "chain", depth,
                                   ours, peerWhole, stall);
    state.counters["peer_start_ms"] = peerBare.medianWall();
    state.counters["peer_start_cpu_ms"] = peerBare.medianCpu();
}

BENCHMARK(BM_Viewer)
    ->Arg(Depths[0])
    ->Arg(Depths[1])
    ->Arg(Depths[2])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(runCount(RunCount))
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    ViewerBench bench;
    ViewerBench::instance() = &bench;
    bench.prepare();
    return bench.bench().runBenchmarks(
        argc, argv, "bench_ui_viewer", [&] { return bench.makeStores() && bench.bench().build(); },
        [] { PeerSummary::instance().print("certificate"); });
}
