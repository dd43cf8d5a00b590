#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "app/entry/ProgramStart.h"
#include "bench/support/PeerSummary.h"
#include "bench/support/Runs.h"
#include "bench/support/GuiStallWatch.h"
#include "common/FreedMemory.h"
#include "enrolment/ACNetworkManager.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapClientBase.h"
#include "enrolment/SoapProtocol.h"
#include "enrolment/SoapReply.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ReplyInjector.h"
#include "tests/support/StatusKb.h"

// The GUI thread's longest step while a client handles a reply that has arrived whole, as the
// network hands it over once the last byte is in: the reply read as a document (off the GUI thread
// when it is large), its checks and the parser of its kind, and the freed memory given back.
// Replies of every shape a server can send up to the size cap (4 MiB): honest answers at their
// largest and what the bounds still take (an order or a term of as many fields as a reply may
// hold, a chain of certificates, one text of 4 MiB, a comment or CDATA section of equals signs) and
// what they refuse (a million empty elements, comments, processing instructions, CDATA sections,
// references, attributes, attributes a document type declares). Each run handles the reply three
// times, in turn: with no clearing of freed blocks at all; as the program has it, the clearing begun
// for the request and ended as the network's objects go, before the reply is read; and with freed
// blocks cleared all through the handling, as a process-wide clearing would have it. For each: the
// longest step's wall time (the most a tick of a 5 ms timer on the GUI thread came late; the
// benchmark's time is the shipped one's) and CPU time, the time until the client had said its one
// word, what it said, and the process's resident memory before the reply and once the client has
// gone. The table at the end sets each clearing against none.
//
//     bench_enrolment_reply_step [--benchmark_filter=...] [--benchmark_repetitions=N]

using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::ReplyInjector;

namespace {

constexpr int RunCount = 7;
// Just under the size cap, so that every reply is one the client reads.
constexpr int Budget = SoapClientBase::MaxReplySize - 4096;

// `unit` repeated to fill what is left of the budget beside `around`.
QByteArray filling(const QByteArray& unit, int around)
{
    return unit.repeated(std::max(0, (Budget - around) / unit.size()));
}

// A display row of an order, its title `padding` characters longer than usual.
QByteArray field(int index, int padding = 0)
{
    return "<item title=\"Field " + QByteArray::number(index) + QByteArray(padding, '.') + "\" name=\"row" +
           QByteArray::number(index) + "\" type=\"text\" encoding=\"UTF8String\" hidden=\"false\">" +
           QByteArray("Value " + QByteArray::number(index)).toBase64() + "</item>";
}

// An order of `fields` display rows besides the usual fields, each padded so that the order fills
// `size` bytes when it is given.
QByteArray largeOrder(int fields, int size = 0)
{
    const QByteArray usual = FakeEnrolmentServer::enrolmentReply(FakeEnrolmentServer::defaultPersonalData());
    const int padding = size > 0 ? std::max(0, (size - usual.size()) / fields - field(fields).size()) : 0;
    QByteArray rows;
    for (int i = 0; i < fields; ++i) {
        rows += field(i, padding);
    }
    QByteArray data = FakeEnrolmentServer::defaultPersonalData();
    data.replace("</noncertificate>", rows + "</noncertificate>");
    return FakeEnrolmentServer::enrolmentReply(data);
}

// An order with a document to sign of `rows` rows whose texts fill the budget.
QByteArray largeTerm(int rows)
{
    const int text = (Budget * 3 / 4 - 4096) / rows - 40;
    QByteArray term;
    for (int i = 0; i < rows; ++i) {
        term += "<r" + QByteArray::number(i) + " title=\"Row\">" + QByteArray(std::max(1, text), 'T') +
                "</r" + QByteArray::number(i) + ">";
    }
    QByteArray data = FakeEnrolmentServer::defaultPersonalData();
    data += "<docToSign>" + term.toBase64() + "</docToSign>";
    return FakeEnrolmentServer::enrolmentReply(data);
}

// The certificate text of a chain entry: Base64 of a typical certificate's size.
QByteArray certificateText(int index)
{
    return QByteArray(1400, char('A' + index % 26)).toBase64();
}

QByteArray largeChain(int certificates)
{
    QByteArray chain =
        "<certificateChain><certificate type=\"endUser\">" + certificateText(0) + "</certificate>";
    for (int i = 1; i < certificates - 1; ++i) {
        chain += "<certificate type=\"caCert\">" + certificateText(i) + "</certificate>";
    }
    chain += "<certificate type=\"rootCaCert\">" + certificateText(certificates) +
             "</certificate></certificateChain>";
    return FakeEnrolmentServer::enrolmentReply(chain);
}

// A chain whose list is filled to the budget with `unit`, or with `count` of them.
QByteArray chainFilledWith(const QByteArray& unit, int count = -1)
{
    const QByteArray empty = largeChain(3);
    QByteArray reply = empty;
    reply.replace("<certificateChain>",
                  "<certificateChain>" + (count < 0 ? filling(unit, empty.size()) : unit.repeated(count)));
    return reply;
}

// The nodes left for the payload besides the envelope and a chain of three.
constexpr int Room = SoapReply::MaxNodes - 20;

struct Shape
{
    const char* name;
    int kind;
    std::function<QByteArray()> body;
};

const std::vector<Shape>& shapes()
{
    // Nodes of one element of each kind: an order's row has five attributes and a text, a row of
    // the term a title and a text, a certificate its text.
    constexpr int RowNodes = 7;
    constexpr int TermRowNodes = 3;
    constexpr int TextNodes = 2;
    static const std::vector<Shape> all{
        // Honest answers at their largest.
        {"order of 500 fields", GetRequestDataKind,
         [] {
             return largeOrder(500);
         }},
        {"chain of 50 certificates", ImportPKCS10Kind,
         [] {
             return largeChain(50);
         }},
        // The largest replies read on the GUI thread itself, just under the size from which a reply
        // is read on a thread of the pool.
        {"order just under the size read off the GUI thread", GetRequestDataKind,
         [] {
             const int fields = 900;
             return largeOrder(fields, SoapClientBase::LargeReplySize - 512);
         }},
        {"empty elements just under the size read off the GUI thread", ImportPKCS10Kind,
         [] {
             return chainFilledWith("<e/>",
                                    (SoapClientBase::LargeReplySize - largeChain(3).size() - 512) / 4);
         }},
        // What the bounds still take, up to the size cap.
        {"order of as many fields as a reply holds, 4 MiB", GetRequestDataKind,
         [] {
             return largeOrder(Room / RowNodes - 20, Budget);
         }},
        {"term of as many rows as a document holds, 4 MiB", GetRequestDataKind,
         [] {
             return largeTerm(Room / TermRowNodes);
         }},
        {"chain among as many elements as a reply holds, 4 MiB of text", ImportPKCS10Kind,
         [] {
             return chainFilledWith("<e>" + QByteArray(Budget / (Room / TextNodes) - 8, 'A') + "</e>",
                                    Room / TextNodes);
         }},
        {"as many attribute certificates as a reply holds, 4 MiB", ObterCertsAttrKind,
         [] {
             return "<soapenv:Envelope xmlns:soapenv=\"" + SoapProtocol::EnvelopeNamespace +
                    "\"><soapenv:Body><obterCertsAttr>" +
                    ("<a>" + QByteArray(Budget / (Room / TextNodes) - 8, 'A') + "</a>")
                        .repeated(Room / TextNodes) +
                    "</obterCertsAttr></soapenv:Body></soapenv:Envelope>";
         }},
        {"one text of 4 MiB", ImportPKCS10Kind,
         [] {
             const QByteArray empty = largeChain(3);
             QByteArray reply = empty;
             reply.replace("<certificateChain>", "<certificateChain><certificate type=\"caCert\">" +
                                                     QByteArray(Budget - empty.size() - 64, 'A') +
                                                     "</certificate>");
             return reply;
         }},
        {"a comment of equals signs, 4 MiB", ImportPKCS10Kind,
         [] {
             const QByteArray empty = largeChain(3);
             QByteArray reply = empty;
             reply.replace("<certificateChain>",
                           "<certificateChain><!--" + QByteArray(Budget - empty.size() - 64, '=') + "-->");
             return reply;
         }},
        {"a CDATA section of Base64 texts with their padding, 4 MiB", ImportPKCS10Kind,
         [] {
             const QByteArray empty = largeChain(3);
             QByteArray reply = empty;
             reply.replace("<certificateChain>", "<certificateChain><e><![CDATA[" +
                                                     filling("QUJDRA==\n", empty.size() + 64) + "]]></e>");
             return reply;
         }},
        {"references, 4 MiB", ImportPKCS10Kind,
         [] {
             const QByteArray empty = largeChain(3);
             QByteArray reply = empty;
             reply.replace("<certificateChain>",
                           "<certificateChain><e>" + filling("&amp;", empty.size() + 16) + "</e>");
             return reply;
         }},
        // Refused: more than any answer.
        {"empty elements (the 4 MB answer of a million)", ImportPKCS10Kind,
         [] {
             return chainFilledWith("<e/>");
         }},
        {"empty elements in the order", GetRequestDataKind,
         [] {
             QByteArray data = FakeEnrolmentServer::defaultPersonalData();
             data.replace("</noncertificate>",
                          filling("<e/>", data.size() + 1000) + QByteArray("</noncertificate>"));
             return FakeEnrolmentServer::enrolmentReply(data);
         }},
        {"comments", ImportPKCS10Kind,
         [] {
             return chainFilledWith("<!---->");
         }},
        {"processing instructions", ImportPKCS10Kind,
         [] {
             return chainFilledWith("<?a?>");
         }},
        {"CDATA sections", ImportPKCS10Kind,
         [] {
             return chainFilledWith("<![CDATA[]]>");
         }},
        {"text between elements", ImportPKCS10Kind,
         [] {
             return chainFilledWith("<e/> ");
         }},
        {"elements of as many attributes as an element may have", ImportPKCS10Kind,
         [] {
             QByteArray element = "<e";
             for (int i = 0; i < SoapReply::MaxAttributes; ++i) {
                 element += " a" + QByteArray::number(i) + "=\"\"";
             }
             return chainFilledWith(element + "/>");
         }},
        {"attributes of one element", ImportPKCS10Kind,
         [] {
             const QByteArray empty = largeChain(3);
             QByteArray attributes;
             for (int i = 0; attributes.size() < Budget - empty.size() - 64; ++i) {
                 attributes += " a" + QByteArray::number(i) + "=\"\"";
             }
             QByteArray reply = empty;
             reply.replace("<certificateChain>", "<certificateChain><e" + attributes + "/>");
             return reply;
         }},
        {"attributes with defaults declared by the document type", ImportPKCS10Kind,
         [] {
             const QByteArray empty = largeChain(3);
             QByteArray declared;
             for (int i = 0; declared.size() < Budget - empty.size() - 64; ++i) {
                 declared += " a" + QByteArray::number(i) + " CDATA 'v'";
             }
             return "<!DOCTYPE soapenv:Envelope [<!ATTLIST certificate" + declared + ">]>" + empty;
         }},
        {"nesting at the depth bound, repeated", ImportPKCS10Kind,
         [] {
             return chainFilledWith(QByteArray("<a>").repeated(50) + QByteArray("</a>").repeated(50));
         }},
    };
    return all;
}

template <typename Client>
std::unique_ptr<Client> makeClient(int kind)
{
    if constexpr (std::is_same_v<Client, ReplyInjector<ACNetworkManager>>) {
        return std::make_unique<Client>(QByteArray("request"), kind, QStringLiteral("https://localhost/"),
                                        nullptr);
    } else {
        return std::make_unique<Client>(QByteArray("request"), kind, QStringLiteral("10-1234-5678"),
                                        QStringLiteral("https://localhost/"), nullptr);
    }
}

// How freed blocks are cleared around a run.
enum class Clearing
{
    // Not at all.
    None,
    // As the program has it after a request: the request's clearing window has closed with the
    // network's objects, the body wiped, before the reply is read.
    AsShipped,
    // Cleared all through the reply's handling, as a process-wide clearing would have it.
    Throughout,
};
constexpr Clearing Modes[] = {Clearing::None, Clearing::AsShipped, Clearing::Throughout};

const char* modeName(Clearing mode)
{
    switch (mode) {
    case Clearing::None:
        return "no clearing";
    case Clearing::AsShipped:
        return "clearing window as shipped";
    case Clearing::Throughout:
        return "clearing throughout the reading";
    }
    return "?";
}

struct Run
{
    double stallMs = 0;
    double cpuMs = 0;
    double handledMs = 0;
    std::string said;
};

template <typename Client>
Run runOnce(const Shape& shape, Clearing mode, GuiStallWatch& watch, int* size)
{
    Run run;
    const QByteArray body = shape.body();
    *size = body.size();
    std::unique_ptr<Client> client = makeClient<Client>(shape.kind);
    QString outcome = QStringLiteral("taken");
    QObject::connect(client.get(), &SoapClientBase::replyError,
                     [&outcome](const QString& text) { outcome = "refused: " + text.left(40); });
    std::optional<FreedMemory::Clearing> throughout;
    if (mode == Clearing::Throughout) {
        throughout.emplace();
    }
    watch.start();
    QElapsedTimer total;
    total.start();
    if (mode == Clearing::AsShipped) {
        client->deliverAfterRequest(body);
    } else {
        client->deliver(body);
    }
    run.handledMs = total.nsecsElapsed() / 1e6;
    // The client's own step after a large reply, which hands the document to a thread of the pool
    // to be freed and the memory given back.
    QCoreApplication::processEvents();
    watch.stop();
    QThreadPool::globalInstance()->waitForDone();
    client.reset();
    throughout.reset();
    run.said = outcome.toStdString();
    run.stallMs = watch.longestStallMs();
    run.cpuMs = watch.longestCpuMs();
    return run;
}

// Each run handles the reply once in every mode, the modes in turn, so that the machine's load
// weighs on each alike. The benchmark's time is the longest step as shipped.
template <typename Client>
void runShape(benchmark::State& state, const Shape& shape)
{
    Runs steps[std::size(Modes)];
    std::vector<double> handled[std::size(Modes)];
    GuiSteps longest[std::size(Modes)];
    std::string said;
    int size = 0;
    GuiStallWatch watch;
    // Memory is given back once, before the first run: the runs after it find the heap as the
    // client left it, as a program that received replies before does.
    FreedMemory::giveBack();
    const double before = KeysteadTest::statusKb("VmRSS") / 1024.0;
    // One run of each mode that is not counted: the first handling of a shape pays for what every
    // later one finds ready (the heap grown to its size, code paged in), whichever mode it is.
    for (Clearing mode : Modes) {
        runOnce<Client>(shape, mode, watch, &size);
    }
    for (auto _ : state) {
        for (std::size_t mode = 0; mode < std::size(Modes); ++mode) {
            const Run run = runOnce<Client>(shape, Modes[mode], watch, &size);
            steps[mode].add(run.stallMs, run.cpuMs);
            handled[mode].push_back(run.handledMs);
            longest[mode].add({run.stallMs, run.cpuMs});
            said = run.said;
            std::printf("  %s, %s: step %.1f / %.1f ms, handled in %.1f ms; load %s\n", shape.name,
                        modeName(Modes[mode]), run.stallMs, run.cpuMs, run.handledMs, loadAverageText().c_str());
            std::fputs(watch.describeLongSteps().c_str(), stdout);
        }
        state.SetIterationTime(steps[1].wallMs().back() / 1000);
        std::fflush(stdout);
    }
    const double after = KeysteadTest::statusKb("VmRSS") / 1024.0;
    state.counters["bytes"] = size;
    state.counters["step_cpu_ms"] = steps[1].medianCpu();
    state.counters["step_max_ms"] = steps[1].worstWall();
    state.counters["none_step_cpu_ms"] = steps[0].medianCpu();
    state.counters["handled_ms"] = median(handled[1]);
    state.counters["rss_before_mib"] = before;
    state.counters["rss_after_mib"] = after;
    state.SetLabel(std::string(shape.name) + ": " + said);
    for (std::size_t mode = 1; mode < std::size(Modes); ++mode) {
        PeerSummary::instance().add(std::string(shape.name) + ", " + modeName(Modes[mode]) + ": " + said.substr(0, 40),
                                    modeName(Clearing::None), size, steps[mode], steps[0], longest[mode]);
    }
}

void BM_ReplyStep(benchmark::State& state)
{
    const Shape& shape = shapes().at(static_cast<std::size_t>(state.range(0)));
    if (shape.kind == ObterCertsAttrKind) {
        runShape<ReplyInjector<ACNetworkManager>>(state, shape);
    } else {
        runShape<ReplyInjector<NetworkManager>>(state, shape);
    }
}

void shapeArguments(benchmark::internal::Benchmark* benchmark)
{
    for (std::size_t i = 0; i < shapes().size(); ++i) {
        benchmark->Arg(static_cast<int>(i));
    }
}

BENCHMARK(BM_ReplyStep)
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe rows' times are the GUI thread's longest step of each run while the client handled the "
                "reply, wall (how late the 5 ms tick came) and CPU, with freed blocks cleared as the row says; the "
                "peer is the same reply handled with no clearing at all, in the same runs.\n");
    PeerSummary::instance().print("byte");
    return 0;
}
