#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <future>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "bench/support/CertificateBundle.h"
#include "bench/support/PeerSummary.h"
#include "bench/ui/BenchWindow.h"
#include "bench/ui/GuiStallWatch.h"
#include "common/OpenSslPtr.h"
#include "ui/MainWindow.h"

// The Digital IDs section of keystead's real main window, from the section's button until its list
// is filled, over personal stores of 10, 500, 5,000 and 20,000 certificates, against
// `openssl pkcs7 -print_certs` listing the same certificates from one bundle in the same run (the
// certificates decoded and their names printed: what the list shows of them). The certificates are
// like personal ones: RSA 2048 keys, signed by an RSA 2048 CA with SHA-256, with the usual
// extensions of a person's certificate (key usages, e-mail address, key identifiers, CRL and OCSP
// addresses, a policy); every tenth is about to expire, so red.
//
// - BM_DigitalIdsList: the section listed again over the store as it was at the last listing (the
//   stores are read, but no certificate is decoded again);
// - BM_DigitalIdsListChanged: every certificate file's time changed before each run, so that every
//   file is read and decoded again, as the peer does.
//
// "stall_ms" and "stall_cpu_ms" are the longest step of the GUI thread meanwhile: how long it could
// not serve its event loop, and the most CPU time it used between two turns of that loop.
//
//     bench_ui_digital_ids [--benchmark_filter=...]

namespace {

constexpr int Sizes[] = {10, 500, 5000, 20000};
constexpr int Runs = 5;
// The certificates' keys come from a pool: making 20,000 RSA keys would take many minutes, and a
// list does not read the keys.
constexpr int KeyPool = 32;

// A person's certificate, number `number`, issued by the CA.
QByteArray personalCertificate(X509* ca, EVP_PKEY* caKey, EVP_PKEY* key, int number)
{
    const X509Ptr made(X509_new());
    X509_set_version(made.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.get()), 0x10000 + number);
    X509_gmtime_adj(X509_getm_notBefore(made.get()), 0);
    const long days = number % 10 == 0 ? 20 : 400 + number % 300;
    X509_gmtime_adj(X509_getm_notAfter(made.get()), days * 24 * 3600);
    const QByteArray common = "Maria Exemplo " + QByteArray::number(number);
    X509_NAME* name = X509_get_subject_name(made.get());
    const auto add = [name](const char* field, const QByteArray& value) {
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.data()),
                                   -1, -1, 0);
    };
    add("C", "PT");
    add("O", "Bench Organisation");
    add("OU", "Citizens");
    add("SN", "Exemplo");
    add("GN", "Maria");
    add("serialNumber", "BI" + QByteArray::number(10000000 + number));
    add("CN", common);
    X509_set_issuer_name(made.get(), X509_get_subject_name(ca));
    X509_set_pubkey(made.get(), key);
    const QByteArray email = "email:maria.exemplo." + QByteArray::number(number) + "@bench.example";
    CertificateBundle::addExtension(made.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
    CertificateBundle::addExtension(made.get(), ca, NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment");
    CertificateBundle::addExtension(made.get(), ca, NID_ext_key_usage, "clientAuth,emailProtection");
    CertificateBundle::addExtension(made.get(), ca, NID_subject_key_identifier, "hash");
    CertificateBundle::addExtension(made.get(), ca, NID_authority_key_identifier, "keyid:always");
    CertificateBundle::addExtension(made.get(), ca, NID_subject_alt_name, email.constData());
    CertificateBundle::addExtension(made.get(), ca, NID_crl_distribution_points, "URI:http://crl.bench.example/ca.crl");
    CertificateBundle::addExtension(made.get(), ca, NID_info_access,
                                    "OCSP;URI:http://ocsp.bench.example,caIssuers;URI:http://ca.bench.example/ca.cer");
    CertificateBundle::addExtension(made.get(), ca, NID_certificate_policies, "1.3.6.1.4.1.61234.1.1");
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

    // A store root per size, and the bundle of the same certificates that the peer lists. The
    // largest set is made once (on every core) and each size takes its first certificates.
    bool makeStores()
    {
        const EvpPkeyPtr caKey(EVP_RSA_gen(2048));
        const X509Ptr ca(X509_new());
        X509_set_version(ca.get(), 2);
        X509_NAME* caName = X509_get_subject_name(ca.get());
        X509_NAME_add_entry_by_txt(caName, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Bench Personal CA"), -1, -1, 0);
        X509_set_issuer_name(ca.get(), caName);
        X509_set_pubkey(ca.get(), caKey.get());
        CertificateBundle::addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
        std::vector<EvpPkeyPtr> keys;
        for (int index = 0; index < KeyPool; ++index) {
            keys.emplace_back(EVP_RSA_gen(2048));
        }
        const int largest = *std::max_element(std::begin(Sizes), std::end(Sizes));
        QVector<QByteArray> all(largest);
        const int workers = std::max(1, QThread::idealThreadCount());
        std::vector<std::future<void>> made;
        for (int worker = 0; worker < workers; ++worker) {
            made.push_back(std::async(std::launch::async, [&, worker] {
                for (int number = worker; number < largest; number += workers) {
                    all[number] = personalCertificate(ca.get(), caKey.get(), keys[number % KeyPool].get(), number);
                }
            }));
        }
        for (std::future<void>& done : made) {
            done.get();
        }
        for (int count : Sizes) {
            const QVector<QByteArray> certificates = all.mid(0, count);
            for (const QByteArray& der : certificates) {
                if (der.isEmpty() || !CertificateBundle::writeToStore(storeFolder(count), der)) {
                    return m_bench.fail(QStringLiteral("cannot write the store certificates"));
                }
            }
            if (!CertificateBundle::write(bundlePath(count), certificates)) {
                return m_bench.fail(QStringLiteral("cannot write the bundle"));
            }
        }
        return true;
    }

    QString storeRoot(int count) const { return m_bench.path(QStringLiteral("stores-%1").arg(count)); }
    QString storeFolder(int count) const { return storeRoot(count) + QStringLiteral("/stores/CurrentUser/MY"); }
    QString bundlePath(int count) const { return storeRoot(count) + QStringLiteral("/all.p7b"); }

    // Every certificate file of the store gets a new time (and so a new change time): the next
    // listing reads and decodes each again.
    bool touchStore(int count) const
    {
        const QDir folder(storeFolder(count));
        for (const QString& name : folder.entryList({QStringLiteral("*.cer")}, QDir::Files)) {
            if (utimensat(AT_FDCWD, QFile::encodeName(folder.filePath(name)).constData(), nullptr, 0) != 0) {
                return false;
            }
        }
        return true;
    }

    BenchWindow& bench() { return m_bench; }
    GuiStallWatch& stall() { return m_stall; }
    QTreeWidget* list() { return m_bench.window().findChild<QTreeWidget*>(QStringLiteral("digitalIDsTreeWidget")); }

    // The section listed, timed; its GUI-thread steps added to `steps`. False when the list does not
    // hold the store's certificates.
    bool listOnce(int count, std::vector<double>& times, GuiSteps& steps)
    {
        m_stall.start();
        QElapsedTimer clock;
        clock.start();
        m_bench.window().on_digitalIDsRadioButton_clicked();
        times.push_back(clock.nsecsElapsed() / 1e6);
        // What the window does right after (painting the list, freeing the rows before) counts
        // towards the steps too.
        runFor(50);
        m_stall.stop();
        steps.add(m_stall.longest());
        return list()->topLevelItemCount() == count;
    }

private:
    BenchWindow m_bench;
    GuiStallWatch m_stall;
};

void runList(benchmark::State& state, bool changed)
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
    GuiSteps steps;
    if (!changed) {
        // The store as the last listing found it.
        std::vector<double> first;
        GuiSteps unused;
        bench->listOnce(count, first, unused);
    }
    for (auto _ : state) {
        if (changed && !bench->touchStore(count)) {
            state.SkipWithError("cannot change the store's files");
            return;
        }
        if (!bench->listOnce(count, times, steps)) {
            state.SkipWithError("the list does not hold the store's certificates");
            return;
        }
        state.SetIterationTime(times.back() / 1000);
        const BenchWindow::ToolRun peer = bench->bench().runTool(
            QStringLiteral("openssl"), {"pkcs7", "-inform", "DER", "-in", bench->bundlePath(count), "-print_certs",
                                        "-noout"});
        if (!peer.ok) {
            state.SkipWithError("openssl cannot list the bundle");
            return;
        }
        peerTimes.push_back(peer.ms);
    }
    PeerSummary::instance().record(state, changed ? "IDs, files new" : "Digital IDs list",
                                   "openssl pkcs7 -print_certs", "certificates", count, times, peerTimes, steps);
}

void BM_DigitalIdsList(benchmark::State& state)
{
    runList(state, false);
}

void BM_DigitalIdsListChanged(benchmark::State& state)
{
    runList(state, true);
}

void sizes(benchmark::internal::Benchmark* bench)
{
    for (int count : Sizes) {
        bench->Arg(count);
    }
    bench->Unit(benchmark::kMillisecond)->Iterations(Runs)->UseManualTime();
}

BENCHMARK(BM_DigitalIdsListChanged)->Apply(sizes);
BENCHMARK(BM_DigitalIdsList)->Apply(sizes);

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
