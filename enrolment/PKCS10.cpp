/*
 * Turns order fields into certificate-request name entries: subject fields pass isSubjectField
 * into MessageToRDN, alternative names pass isAlternativeName into MessageToSAN. Each entry holds
 * the field's type, its value as UTF-8 and a string type looked up from the encoding name.
 */
#include "enrolment/PKCS10.h"

#include "crypto/cms/CertificateRequest.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

namespace {

// The trace category of both functions' scopes.
constexpr int Category = ModeExpert;

// The certificate library takes std::string, so each QString goes over as its UTF-8 bytes.
std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

bool PKCS10::isSubjectField(const DataRequestMessage& field)
{
    // A SAN field is never a subject entry, so this test and isAlternativeName never both hold.
    return field.getInCertificate() && !field.getIsSan() && field.getType() != QLatin1String("DN");
}

bool PKCS10::isAlternativeName(const DataRequestMessage& field)
{
    return field.getInCertificate() && field.getIsSan();
}

std::vector<certlib::NameEntry> PKCS10::MessageToRDN(QList<DataRequestMessage> fields)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Fill pkcs10 object with OU's and other mandatory attributes.";
    std::vector<certlib::NameEntry> entries;
    for (const DataRequestMessage& field : fields) {
        QString encoding = field.getEncoding();
        // The default is set and logged before the subject test, so skipped fields log it too.
        if (encoding.isEmpty()) {
            encoding = QStringLiteral("UTF8String");
            LOG_DEBUG << "The encoding is empty from " << LoggedText::code(field.getName())
                      << " attribute, it was changed to default encoding UTF8String";
        }
        // The values name the holder: their size only.
        LOG_DEBUG << "Value of " << LoggedText::code(field.getName()) << " = " << LoggedText::size(field.getValue());
        if (!isSubjectField(field)) {
            continue;
        }
        LOG_DEBUG << "Name = " << LoggedText::code(field.getType());
        // For example, type "CN", value "Ana" and no encoding give the entry {"CN", "Ana", type of
        // "UTF8String"}.
        entries.push_back({utf8(field.getType()), utf8(field.getValue()),
                           certlib::CertificateRequest::DirectoryStringTypeFromName(utf8(encoding))});
    }
    return entries;
}

std::vector<certlib::NameEntry> PKCS10::MessageToSAN(QList<DataRequestMessage> fields)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Fill pkcs10 object with sans.";
    std::vector<certlib::NameEntry> entries;
    for (const DataRequestMessage& field : fields) {
        if (!isAlternativeName(field)) {
            continue;
        }
        LOG_DEBUG << "Name = " << LoggedText::code(field.getType());
        // No default here: the encoding goes over as it stands, an empty one included.
        entries.push_back({utf8(field.getType()), utf8(field.getValue()),
                           certlib::CertificateRequest::StringTypeFromName(utf8(field.getEncoding()))});
    }
    return entries;
}
