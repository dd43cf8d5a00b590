// The reply handling of both SOAP clients, fed bytes as if the server had answered: every kind of
// request must end in exactly one signal, whatever the body.
#include "enrolment/ACNetworkManager.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "tests/enrolment/ClientSignals.h"
#include "tests/support/ReplyInjector.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Aborting turns a failed property into a crash the fuzzer records.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The signals that end a request; dataToSign only comes before personalDataReceived.
int endings(const QStringList& events)
{
    // For example, the events `dataToSign` then `personalDataReceived` count as one ending.
    int count = 0;
    for (const QString& event : events)
        count += event.startsWith(QLatin1String("dataToSign")) ? 0 : 1;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bodies over 64 KiB are skipped, which also keeps the size within the `int` that `QByteArray`
    // takes.
    if (size > 1u << 16)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const int kind : {GetRequestDataKind, ImportPKCS10Kind, ValidateTokenKind, AssociateKeyPairKind,
                           DefinePasswordAndEmailKind, ValidateSignatureTermKind}) {
        // Each request kind is tried once as a success and once as a server error.
        for (const QNetworkReply::NetworkError code :
             {QNetworkReply::NoError, QNetworkReply::InternalServerError}) {
            // A fresh client and signal recorder for each pair keeps signals from one delivery out
            // of the next count.
            KeysteadTest::ReplyInjector<NetworkManager> client(QByteArray(), kind, QStringLiteral("10-1234-5678"),
                                                               QStringLiteral("https://localhost/"), nullptr);
            ClientSignals seen(&client);
            // The HTTP status matches the network error code: 200 with `NoError`, 500 with
            // `InternalServerError`.
            client.deliver(body, code, code == QNetworkReply::NoError ? 200 : 500);
            check(endings(seen.events) == 1);
            // These reads after delivery are exercised only for crashes; their values are not
            // checked.
            client.personalData().valueOf(QStringLiteral("CN"));
            client.certificateChain().getCertsMY_List();
        }
    }
    KeysteadTest::ReplyInjector<ACNetworkManager> client(QByteArray(), ObterCertsAttrKind,
                                                         QStringLiteral("https://localhost/"), nullptr);
    ClientSignals seen(&client);
    // This client is given only the body, with no error code or status.
    client.deliver(body);
    check(endings(seen.events) == 1);
    // A `success` ending must come with at least one certificate in the chain.
    check(seen.events.first() != QLatin1String("success") || !client.certificateChain().getCertsMY_List().isEmpty());
    return 0;
}
