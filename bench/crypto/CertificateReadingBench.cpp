#include <QByteArray>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "app/entry/ProgramStart.h"
#include "bench/support/Runs.h"
#include "crypto/CertificateFormat.h"
#include "crypto/QCertificate.h"

// Reading the certificates of the system CA bundle the way keystead reads every certificate it
// lists (QCertificate::open of the DER, which leaves the public key undecoded until it is asked
// for), against OpenSSL's d2i_X509, which decodes every key through the provider decoders; then the
// same with each certificate's key asked for, as a chain check does. OpenSSL is started as the
// program starts it (ProgramStart: the default and legacy providers loaded, every block it frees
// cleared). The table at the end gives each read per certificate against d2i_X509's: the list's
// read, the key asked for afterwards (read from the bytes the certificate was read from), and
// both, the reads taken in turns, with the median, worst and best round, CPU beside wall time.
//
//     bench_crypto_certificate_reading

namespace {

const QVector<QByteArray>& Bundle()
{
    static const QVector<QByteArray> certificates = [] {
        QVector<QByteArray> all;
        BIO* bio = BIO_new_file("/etc/ssl/certs/ca-certificates.crt", "r");
        for (X509* certificate = nullptr;
             bio != nullptr && (certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) != nullptr;) {
            unsigned char* der = nullptr;
            const int length = i2d_X509(certificate, &der);
            all.append(QByteArray(reinterpret_cast<const char*>(der), length));
            OPENSSL_free(der);
            X509_free(certificate);
        }
        BIO_free(bio);
        return all;
    }();
    return certificates;
}

// The CPU time this thread has used: on a loaded machine the reads are compared by their own work.
double threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e9 + now.tv_nsec;
}

double wallNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e9 + now.tv_nsec;
}

// One round over the bundle: CPU and wall time per certificate, in microseconds.
struct Round
{
    double cpuUs = 0;
    double wallUs = 0;
};

// `read` over the bundle, after `prepare` (untimed) has made what it reads from.
template <typename Prepared, typename Prepare, typename Read>
Round readRound(Prepare prepare, Read read)
{
    std::vector<Prepared> inputs;
    inputs.reserve(Bundle().size());
    for (const QByteArray& der : Bundle()) {
        inputs.push_back(prepare(der));
    }
    const double cpu = threadCpuNs();
    const double wall = wallNs();
    for (Prepared& input : inputs) {
        read(input);
    }
    return {(threadCpuNs() - cpu) / 1000.0 / Bundle().size(), (wallNs() - wall) / 1000.0 / Bundle().size()};
}

QByteArray asIs(const QByteArray& der)
{
    return der;
}

Round d2iRound()
{
    return readRound<QByteArray>(asIs, [](const QByteArray& der) {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(der.constData());
        X509* certificate = d2i_X509(nullptr, &in, der.size());
        benchmark::DoNotOptimize(certificate);
        X509_free(certificate);
    });
}

// 0: the certificate read as a list reads it; 1: read, then its key asked for, as a chain check or
// the viewer does; 2: the key alone, asked for of a certificate read before (untimed).
Round openRound(int what)
{
    if (what == 2) {
        return readRound<std::unique_ptr<QCertificate>>(
            [](const QByteArray& der) {
                auto certificate = std::make_unique<QCertificate>();
                certificate->open(der, FormatCertificate);
                return certificate;
            },
            [](std::unique_ptr<QCertificate>& certificate) {
                benchmark::DoNotOptimize(certificate->sizeAndTypePubKey());
                certificate.reset();
            });
    }
    return readRound<QByteArray>(asIs, [what](const QByteArray& der) {
        QCertificate certificate;
        certificate.open(der, FormatCertificate);
        if (what == 1) {
            benchmark::DoNotOptimize(certificate.sizeAndTypePubKey());
        }
    });
}

void report(benchmark::State& state, double usPerCertificate)
{
    state.counters["certificates"] = Bundle().size();
    state.counters["us_per_certificate"] = usPerCertificate;
}

void OpenSslD2iX509(benchmark::State& state)
{
    double us = 0;
    for (auto _ : state) {
        us = d2iRound().cpuUs;
    }
    report(state, us);
}

void QCertificateOpen(benchmark::State& state)
{
    double us = 0;
    for (auto _ : state) {
        us = openRound(static_cast<int>(state.range(0))).cpuUs;
    }
    report(state, us);
}

BENCHMARK(OpenSslD2iX509)->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(QCertificateOpen)->Arg(0)->Arg(1)->Arg(2)->ArgName("read")->Unit(benchmark::kMillisecond)->Apply(withSpread);

// The table: the reads taken in turns, round after round, so that a busy moment of the machine
// weighs on all of them alike; each read's median, worst and best round, CPU beside wall time, and
// its ratio to d2i_X509 of the medians and of the worst rounds.
void printTable()
{
    constexpr int Rounds = 40;
    constexpr int Reads = 4;
    std::vector<double> cpu[Reads];
    std::vector<double> wall[Reads];
    for (int round = 0; round < Rounds; ++round) {
        const Round times[Reads] = {openRound(0), openRound(2), openRound(1), d2iRound()};
        for (int read = 0; read < Reads; ++read) {
            cpu[read].push_back(times[read].cpuUs);
            wall[read].push_back(times[read].wallUs);
        }
    }
    const char* const names[Reads] = {"QCertificate::open (key not read)", "its key asked for afterwards",
                                      "QCertificate::open and its key", "d2i_X509 (OpenSSL's read, key and all)"};
    std::printf("\n%d rounds over %d certificates, in turns; us per certificate; load %s\n", Rounds,
                static_cast<int>(Bundle().size()), loadAverageText().c_str());
    std::printf("%-40s %24s %24s %18s\n", "read of one certificate", "CPU median worst best",
                "wall median worst best", "ratio med / worst");
    const auto fastest = [](const std::vector<double>& values) {
        return *std::min_element(values.begin(), values.end());
    };
    for (int read = 0; read < Reads; ++read) {
        std::printf("%-40s %8.1f %7.1f %7.1f %8.1f %7.1f %7.1f %8.2f / %.2f\n", names[read], median(cpu[read]),
                    worst(cpu[read]), fastest(cpu[read]), median(wall[read]), worst(wall[read]),
                    fastest(wall[read]), median(cpu[read]) / median(cpu[Reads - 1]),
                    worst(cpu[read]) / worst(cpu[Reads - 1]));
    }
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    runRegisteredBenchmarks(&argc, argv);
    printTable();
    return 0;
}
