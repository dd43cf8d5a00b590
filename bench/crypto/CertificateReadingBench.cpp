#include <QByteArray>
#include <QVector>
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include "crypto/CertificateFormat.h"
#include "crypto/QCertificate.h"

// Reading the certificates of the system CA bundle the way keystead reads every certificate it
// lists (QCertificate::open of the DER, which leaves the public key undecoded until it is asked
// for), against OpenSSL's d2i_X509, which decodes every key through the provider decoders; then the
// same with each certificate's key asked for, as a chain check does. OpenSSL runs with the default
// and legacy providers loaded, as keystead loads them at start-up.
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

void OpenSslD2iX509(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& der : Bundle()) {
            const unsigned char* in = reinterpret_cast<const unsigned char*>(der.constData());
            X509* certificate = d2i_X509(nullptr, &in, der.size());
            benchmark::DoNotOptimize(certificate);
            X509_free(certificate);
        }
    }
    state.counters["certificates"] = Bundle().size();
    state.counters["us_per_certificate"] =
        benchmark::Counter(Bundle().size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void QCertificateOpen(benchmark::State& state)
{
    const bool withKey = state.range(0) != 0;
    for (auto _ : state) {
        for (const QByteArray& der : Bundle()) {
            QCertificate certificate;
            certificate.open(der, FormatCertificate);
            if (withKey) {
                benchmark::DoNotOptimize(certificate.sizeAndTypePubKey());
            }
        }
    }
    state.counters["certificates"] = Bundle().size();
    state.counters["us_per_certificate"] =
        benchmark::Counter(Bundle().size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(OpenSslD2iX509)->Unit(benchmark::kMillisecond);
BENCHMARK(QCertificateOpen)->Arg(0)->Arg(1)->ArgName("with_key")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER_load(nullptr, "legacy");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
