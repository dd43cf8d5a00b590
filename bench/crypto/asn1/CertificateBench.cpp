// Decoding and re-encoding the system CA bundle with the library's X.509 types and with OpenSSL's
// d2i_X509/i2d_X509 in the same run, and the encoding alone of both; the ratios (of the means of five
// repetitions, CPU time) are printed at the end, the aggregates give the worst and best beside them.
#include "app/entry/ProgramStart.h"
#include "bench/support/Runs.h"
#include "crypto/asn1/Der.h"
#include "crypto/asn1/X509Certificate.h"
#include "crypto/asn1/pkcs6/Certificate.h"

#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const char kBundle[] = "/etc/ssl/certs/ca-certificates.crt";

const std::vector<std::string>& Bundle()
{
    static const std::vector<std::string> certificates = [] {
        std::vector<std::string> all;
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(kBundle, "r"), &BIO_free);
        for (; bio;) {
            char* name = nullptr;
            char* header = nullptr;
            unsigned char* data = nullptr;
            long length = 0;
            if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1)
                break;
            all.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
            OPENSSL_free(name);
            OPENSSL_free(header);
            OPENSSL_free(data);
        }
        return all;
    }();
    return certificates;
}

const std::vector<asn1_cv::byte_buffer>& BundleBuffers()
{
    static const std::vector<asn1_cv::byte_buffer> buffers = [] {
        std::vector<asn1_cv::byte_buffer> all;
        for (const std::string& der : Bundle())
            all.emplace_back(der);
        return all;
    }();
    return buffers;
}

// DecodeDer into pkcs6::Certificate, then EncodeDer.
void Asn1DecodeEncode(benchmark::State& state)
{
    const auto& bundle = BundleBuffers();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const asn1_cv::byte_buffer& der : bundle) {
            asn1_cv::pkcs6::Certificate certificate;
            asn1_cv::DecodeDer(der, certificate, 0);
            const asn1_cv::byte_buffer encoded = asn1_cv::EncodeDer(certificate, 0);
            bytes += encoded.length();
            benchmark::DoNotOptimize(encoded.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["certificates"] = static_cast<double>(bundle.size());
}

// Encoding alone: the certificates are decoded once, outside the measured loop.
void Asn1Encode(benchmark::State& state)
{
    const auto& bundle = BundleBuffers();
    std::vector<std::unique_ptr<asn1_cv::pkcs6::Certificate>> decoded;
    for (const asn1_cv::byte_buffer& der : bundle) {
        decoded.push_back(std::make_unique<asn1_cv::pkcs6::Certificate>());
        asn1_cv::DecodeDer(der, *decoded.back(), 0);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& certificate : decoded) {
            const asn1_cv::byte_buffer encoded = asn1_cv::EncodeDer(*certificate, 0);
            bytes += encoded.length();
            benchmark::DoNotOptimize(encoded.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The strict reader: decode, encode again and compare.
void Asn1StrictReader(benchmark::State& state)
{
    const auto& bundle = BundleBuffers();
    for (auto _ : state) {
        for (const asn1_cv::byte_buffer& der : bundle) {
            asn1_cv::X509Certificate certificate(der);
            benchmark::DoNotOptimize(&certificate);
        }
    }
}

void OpenSslD2iI2d(benchmark::State& state)
{
    const auto& bundle = Bundle();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& der : bundle) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
            X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
            unsigned char* out = nullptr;
            const int n = i2d_X509(x509, &out);
            bytes += static_cast<std::size_t>(n);
            benchmark::DoNotOptimize(out);
            OPENSSL_free(out);
            X509_free(x509);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// OpenSSL's re-encoding alone of the same certificates, decoded once outside the measured loop.
// A decoded X509 keeps the bytes of its TBSCertificate and i2d_X509 would only copy them:
// i2d_re_X509_tbs marks them as changed, so that every field is encoded again, as ours are.
void OpenSslI2d(benchmark::State& state)
{
    std::vector<std::unique_ptr<X509, decltype(&X509_free)>> decoded;
    for (const std::string& der : Bundle()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        decoded.emplace_back(d2i_X509(nullptr, &p, static_cast<long>(der.size())), &X509_free);
        i2d_re_X509_tbs(decoded.back().get(), nullptr);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& x509 : decoded) {
            unsigned char* out = nullptr;
            const int n = i2d_X509(x509.get(), &out);
            bytes += static_cast<std::size_t>(n);
            benchmark::DoNotOptimize(out);
            OPENSSL_free(out);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Keeps the CPU time per iteration of every run so that main can print the ratios (CPU time, so
// that other load on the machine does not skew them).
// With repetitions, the mean of the repetitions is used.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
                perIteration[name] = run.GetAdjustedCPUTime();
                fromMean.insert(name);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && fromMean.count(name) == 0) {
                perIteration[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::set<std::string> fromMean;

    std::map<std::string, double> perIteration;
};

} // namespace

BENCHMARK(Asn1DecodeEncode)->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(Asn1StrictReader)->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(OpenSslD2iI2d)->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(Asn1Encode)->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(OpenSslI2d)->Unit(benchmark::kMillisecond)->Apply(withSpread);

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    std::printf("load before the runs: %s\n", loadAverageText().c_str());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (Bundle().empty()) {
        std::fprintf(stderr, "no certificates in %s\n", kBundle);
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("load after the runs: %s\n", loadAverageText().c_str());

    const auto find = [&](const char* name) {
        const auto it = reporter.perIteration.find(name);
        return it == reporter.perIteration.end() ? 0.0 : it->second;
    };
    const double openssl = find("OpenSslD2iI2d");
    std::printf("\n%zu certificates of %s\n", Bundle().size(), kBundle);
    for (const char* name : {"Asn1DecodeEncode", "Asn1StrictReader"}) {
        const double ours = find(name);
        if (ours > 0 && openssl > 0)
            std::printf("ratio %s / OpenSslD2iI2d = %.2f (below 1: faster than OpenSSL)\n", name,
                        ours / openssl);
    }
    const double ours = find("Asn1Encode");
    const double theirs = find("OpenSslI2d");
    if (ours > 0 && theirs > 0)
        std::printf("ratio Asn1Encode / OpenSslI2d = %.2f (encoding alone; below 1: faster than OpenSSL)\n",
                    ours / theirs);
    return 0;
}
