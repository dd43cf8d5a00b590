#include "crypto/QSystemCertificate.h"

#include "foundation/AppResult.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"

namespace {

const int metaTypeId = qRegisterMetaType<QSystemCertificate*>("QSystemCertificate*");

} // namespace

QSystemCertificate::QSystemCertificate() : certificate(std::make_unique<QCertificate>()) {}

QSystemCertificate::~QSystemCertificate() = default;

QByteArray QSystemCertificate::getSystemStore() const
{
    TRACE_SCOPE(ModeExpert);
    return systemStore.isEmpty() ? QByteArray() : systemStore;
}

std::uint32_t addUniqueCertificate(QList<QSystemCertificate*>& list, QSystemCertificate* record)
{
    TRACE_SCOPE(ModeExtensive);
    if (record == nullptr) {
        scope.result = 0;
        return 0;
    }
    if (record->certificate) {
        const QByteArray der = record->certificate->data();
        for (const QSystemCertificate* listed : qAsConst(list)) {
            if (listed != nullptr && listed->certificate && listed->certificate->data() == der) {
                scope.result = static_cast<int>(AlreadyExists);
                return AlreadyExists;
            }
        }
    }
    list.append(record);
    scope.result = 0;
    return 0;
}

std::uint32_t addUniqueACertificateIssuer(QList<QSystemCertificate*>& list, QSystemCertificate* record)
{
    return addUniqueCertificate(list, record);
}
