#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <string>

#include "app/entry/ProgramStart.h"
#include "bench/support/Runs.h"
#include "bench/token/BenchCertificates.h"
#include "crypto/CertificateFormat.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/TextHelpers.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"

// Reading a token's certificates into the cache, over the token module stand-in on a SoftHSM2
// token that holds 200 public certificates. On a real card every module call is one or more card
// round trips, so the figure that matters is the number of calls, read from the stand-in's call
// log: "calls" per refresh and "calls_per_cert". The reference run reads each certificate the way a
// call-per-attribute reader would (value and label one by one, the token information again for
// each), for comparison. Each runs five times over; the aggregates give the mean, median, worst and
// best, wall beside CPU time.

namespace {

constexpr int CertificateCount = 200;
constexpr CK_SLOT_ID Slot = 0;

class BenchToken
{
public:
    // Made once, by the first benchmark that asks, and kept until the process ends. Both
    // benchmarks therefore read the same token, and the certificates are stored only once.
    static BenchToken& instance()
    {
        static BenchToken token;
        return token;
    }
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    QPKCSManager& manager() { return m_manager; }

    std::string callLog() const
    {
        auto read = reinterpret_cast<size_t (*)(char*, size_t)>(::dlsym(m_module, "simp11_call_log"));
        std::string text(read(nullptr, 0) + 1, '\0');
        read(text.data(), text.size());
        text.resize(text.size() - 1);
        return text;
    }
    void clearLog() const { reinterpret_cast<int (*)()>(::dlsym(m_module, "simp11_clear_log"))(); }

private:
    BenchToken()
    {
        // The steps run in order, and the first that fails stops the rest, with its reason kept in
        // m_error.
        if (!m_folder.isValid() || !makeToken() || !loadModule() || !storeCertificates()) {
            return;
        }
    }

    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    bool write(const QString& name, const QByteArray& text)
    {
        QFile file(m_folder.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    bool makeToken()
    {
        const QByteArray folder = m_folder.path().toUtf8();
        if (!write("softhsm2.conf", "directories.tokendir = " + folder +
                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n") ||
            !QDir(m_folder.path()).mkdir("tokens")) {
            return fail("cannot write the SoftHSM2 configuration");
        }
        ::setenv("SOFTHSM2_CONF", (folder + "/softhsm2.conf").constData(), 1);
        QProcess tool;
        tool.start("softhsm2-util", {"--init-token", "--free", "--label", "Bench Token", "--so-pin",
                                     "12345678", "--pin", "123456"});
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
            return fail("softhsm2-util cannot make the token");
        }
        if (!write("brondelp11.ini", "[backend]\nmodule = " KEYSTEAD_SOFTHSM2_MODULE
                                     "\nconf = softhsm2.conf\n[module]\nstate = state\n"
                                     "[slot.0]\nreader = Bench Reader\ntoken = Bench Token\n")) {
            return fail("cannot write the module configuration");
        }
        ::setenv("SIMP11_CONFIG", (folder + "/brondelp11.ini").constData(), 1);
        return true;
    }

    bool loadModule()
    {
        m_module = ::dlopen(KEYSTEAD_P11_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (m_module == nullptr || m_manager.initialize(QStringLiteral(KEYSTEAD_P11_MODULE)) != 0) {
            return fail("cannot load the token module stand-in");
        }
        return true;
    }

    bool storeCertificates()
    {
        const QString error =
            BenchCertificates::store(m_manager, Slot, CertificateCount, QStringLiteral("123456"));
        // The expression is true on success; otherwise fail() records the text and the result is
        // false.
        return error.isEmpty() || fail(error);
    }

    QTemporaryDir m_folder;
    QString m_error;
    void* m_module = nullptr;
    QPKCSManager m_manager;
};

// Counts the log's lines by their first word, or by the whole line when it has no space. For
// "C_FindObjects a\nC_FindObjects b\nC_CloseSession" it gives C_CloseSession 1 and C_FindObjects
// 2. A final newline adds no empty entry, because the loop ends once `at` reaches the size.
std::map<std::string, int> callsByFunction(const std::string& log)
{
    std::map<std::string, int> calls;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end;
        const std::string line = log.substr(at, end - at);
        ++calls[line.substr(0, line.find(' '))];
        at = end + 1;
    }
    return calls;
}

// Sets one counter per function name, then their sum. With 200 records and a total of 402 calls,
// calls_per_cert is 2.01; no records gives 0 rather than a division by zero.
void reportCalls(benchmark::State& state, const std::string& log, int records)
{
    int total = 0;
    for (const auto& entry : callsByFunction(log)) {
        state.counters[entry.first] = entry.second;
        total += entry.second;
    }
    state.counters["calls"] = total;
    state.counters["records"] = records;
    state.counters["calls_per_cert"] = records > 0 ? static_cast<double>(total) / records : 0.0;
}

// What the cache does on a slot event or a timed re-read.
void BM_CacheTokenCertificates(benchmark::State& state)
{
    BenchToken& token = BenchToken::instance();
    if (!token.ok()) {
        state.SkipWithError(token.error().toUtf8().constData());
        return;
    }
    std::string log;
    for (auto _ : state) {
        // Clearing and reading the log are untimed, so only cacheCertificates() counts toward the
        // time.
        state.PauseTiming();
        token.clearLog();
        state.ResumeTiming();
        token.manager().cacheCertificates(Slot, SlotTokenPresent);
        state.PauseTiming();
        log = token.callLog();
        state.ResumeTiming();
    }
    // The record count is whatever the manager's cache holds after the last refresh.
    reportCalls(state, log, token.manager().cachedCertificates().size());
}
BENCHMARK(BM_CacheTokenCertificates)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(withSpread);

// The same records read one attribute per call pair, with the token information read again for
// each certificate.
void BM_ReferenceOneAttributeAtATime(benchmark::State& state)
{
    BenchToken& token = BenchToken::instance();
    if (!token.ok()) {
        state.SkipWithError(token.error().toUtf8().constData());
        return;
    }
    QPKCSManager& manager = token.manager();
    std::string log;
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        token.clearLog();
        state.ResumeTiming();
        QList<QSharedPointer<QSystemCertificate>> built;
        CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
        // Opening and closing the session happen in the timed part, so they count toward both the
        // time and the logged calls.
        manager.openSession(Slot, &session);
        QVector<CK_OBJECT_HANDLE> handles;
        manager.findObjectsByClass(session, CKO_CERTIFICATE, true, &handles);
        for (CK_OBJECT_HANDLE handle : handles) {
            QVariant value;
            QVariant label;
            CK_TOKEN_INFO info = {};
            // A certificate whose value cannot be read or parsed is skipped, so `records` counts
            // only the records actually built.
            if (manager.getAttributeValue(session, handle, CKA_VALUE, &value) != 0) {
                continue;
            }
            QSharedPointer<QSystemCertificate> record(new QSystemCertificate);
            if (record->certificate->open(value.toByteArray(), FormatCertificate) != 0) {
                continue;
            }
            record->digest = record->certificate->digest(1);
            manager.getAttributeValue(session, handle, CKA_LABEL, &label);
            record->label = QString::fromUtf8(label.toByteArray());
            manager.getTokenInfo(Slot, &info);
            record->tokenLabel =
                fromPaddedText(reinterpret_cast<const char*>(info.label), sizeof(info.label));
            built.append(record);
        }
        manager.closeSession(session);
        records = built.size();
        state.PauseTiming();
        log = token.callLog();
        state.ResumeTiming();
    }
    reportCalls(state, log, records);
}
BENCHMARK(BM_ReferenceOneAttributeAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(withSpread);

} // namespace

int main(int argc, char** argv)
{
    // The process is prepared before any benchmark runs and so before the token is made. The exit
    // code is 0 whatever the benchmarks report.
    ProgramStart::prepareProcess();
    runRegisteredBenchmarks(&argc, argv);
    return 0;
}
