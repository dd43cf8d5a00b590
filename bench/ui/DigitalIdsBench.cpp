#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <vector>

#include "bench/support/CertificateBundle.h"
#include "bench/support/PeerSummary.h"
#include "bench/ui/BenchWindow.h"
#include "bench/ui/GuiStallWatch.h"
#include "common/OpenSslPtr.h"
#include "ui/MainWindow.h"

// The Digital IDs section of keystead's real main window, from the section's button until its list
// is filled, over personal stores of 10, 500 and 5,000 certificates (one CA's, every tenth about
// to expire), against `openssl pkcs7 -print_certs` listing the same certificates from one bundle
// in the same run (the certificates decoded and their names printed: what the list shows of them).
// "stall_ms" is the longest the GUI thread could not serve its event loop meanwhile.
//
//     bench_ui_digital_ids [--benchmark_filter=...]

namespace {

constexpr int Sizes[] = {10, 500, 5000};
constexpr int Runs = 5;

QByteArray certificate(EVP_PKEY* caKey, const X509_NAME* caName, int number)
{
    const X509Ptr made(X509_new());
    X509_set_version(made.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.get()), number + 1);
    X509_gmtime_adj(X509_getm_notBefore(made.get()), 0);
    const long days = number % 10 == 0 ? 20 : 400 + number % 300;
    X509_gmtime_adj(X509_getm_notAfter(made.get()), days * 24 * 3600);
    const QByteArray common = "Store Certificate " + QByteArray::number(number);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(made.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common.data()), -1, -1, 0);
    X509_set_issuer_name(made.get(), caName);
    X509_set_pubkey(made.get(), caKey);
    X509_sign(made.get(), caKey, EVP_sha256());
    return CertificateBundle::der(made.get());
}

class DigitalIdsBench
{
public:
    static DigitalIdsBench*& instance()
    {
        static DigitalIdsBench* bench = nullptr;
        return bench;
    }

    bool prepare() { return m_bench.prepare({"Digital IDs"}); }

    // A store root per size, and the bundle of the same certificates that the peer lists.
    bool makeStores()
    {
        const EvpPkeyPtr key(EVP_EC_gen("P-256"));
        // Only its name is used: the issuer of every store certificate.
        const X509Ptr ca(X509_new());
        X509_NAME* caName = X509_get_subject_name(ca.get());
        X509_NAME_add_entry_by_txt(caName, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Bench Store CA"), -1, -1, 0);
        for (int count : Sizes) {
            const QString folder = storeRoot(count) + QStringLiteral("/stores/CurrentUser/MY");
            QVector<QByteArray> all;
            for (int number = 0; number < count; ++number) {
                const QByteArray der = certificate(key.get(), caName, number);
                if (!CertificateBundle::writeToStore(folder, der)) {
                    return m_bench.fail(QStringLiteral("cannot write the store certificates"));
                }
                all.append(der);
            }
            if (!CertificateBundle::write(bundlePath(count), all)) {
                return m_bench.fail(QStringLiteral("cannot write the bundle"));
            }
        }
        return true;
    }

    QString storeRoot(int count) const { return m_bench.path(QStringLiteral("stores-%1").arg(count)); }
    QString bundlePath(int count) const { return storeRoot(count) + QStringLiteral("/all.p7b"); }

    BenchWindow& bench() { return m_bench; }
    GuiStallWatch& stall() { return m_stall; }
    QTreeWidget* list() { return m_bench.window().findChild<QTreeWidget*>(QStringLiteral("digitalIDsTreeWidget")); }

private:
    BenchWindow m_bench;
    GuiStallWatch m_stall;
};

void BM_DigitalIdsList(benchmark::State& state)
{
    DigitalIdsBench* bench = DigitalIdsBench::instance();
    if (bench == nullptr || !bench->bench().ok()) {
        state.SkipWithError(bench != nullptr ? bench->bench().error().toUtf8().constData() : "not prepared");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    qputenv("KEYSTEAD_STORE_DIR", bench->storeRoot(count).toLocal8Bit());
    std::vector<double> times;
    std::vector<double> peerTimes;
    double stall = 0;
    for (auto _ : state) {
        bench->stall().start();
        QElapsedTimer clock;
        clock.start();
        bench->bench().window().on_digitalIDsRadioButton_clicked();
        const double ms = clock.nsecsElapsed() / 1e6;
        // What the window does right after (painting the list) counts towards the stall too.
        runFor(50);
        bench->stall().stop();
        stall = std::max(stall, bench->stall().longestStallMs());
        if (bench->list()->topLevelItemCount() != count) {
            state.SkipWithError("the list does not hold the store's certificates");
            return;
        }
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        const BenchWindow::ToolRun peer = bench->bench().runTool(
            QStringLiteral("openssl"), {"pkcs7", "-inform", "DER", "-in", bench->bundlePath(count), "-print_certs",
                                        "-noout"});
        if (!peer.ok) {
            state.SkipWithError("openssl cannot list the bundle");
            return;
        }
        peerTimes.push_back(peer.ms);
    }
    PeerSummary::instance().record(state, "Digital IDs list", "openssl pkcs7 -print_certs", "certificates", count,
                                   times, peerTimes, stall);
}

BENCHMARK(BM_DigitalIdsList)
    ->Arg(Sizes[0])
    ->Arg(Sizes[1])
    ->Arg(Sizes[2])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Runs)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    DigitalIdsBench bench;
    DigitalIdsBench::instance() = &bench;
    bench.prepare();
    return bench.bench().runBenchmarks(
        argc, argv, "bench_ui_digital_ids", [&] { return bench.makeStores() && bench.bench().build(); },
        [] { PeerSummary::instance().print("certificate"); });
}
