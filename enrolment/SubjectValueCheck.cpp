#include "enrolment/SubjectValueCheck.h"

#include "enrolment/OrderDataFields.h"
#include "enrolment/PKCS10.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"

#include <QObject>
#include <QVector>

#include <algorithm>

namespace {

constexpr int CommonNameBound = 64;

struct Bound
{
    const char* type;
    int characters;
};

// RFC 5280, appendix A.1: ub-common-name, ub-locality-name, ub-state-name, ub-organization-name,
// ub-organizational-unit-name, ub-country-name-alpha-length, ub-serial-number, ub-title,
// ub-pseudonym and ub-emailaddress-length; givenName, surname, initials, generationQualifier and
// name are X520name (ub-name). The e-mail bound holds for the alternative name too.
constexpr Bound Bounds[] = {
    {"CN", CommonNameBound},
    {"commonName", CommonNameBound},
    {"L", 128},
    {"locality", 128},
    {"ST", 128},
    {"stateOrProvince", 128},
    {"O", 64},
    {"organization", 64},
    {"OU", 64},
    {"organizationalUnit", 64},
    {"C", 2},
    {"country", 2},
    {"serialNumber", 64},
    {"title", 64},
    {"pseudonym", 128},
    {"emailAddress", 255},
};

// What the message names the field by: its title, else its type.
QString fieldName(const DataRequestMessage& field)
{
    return shownForeignText(field.getTitle().isEmpty() ? field.getType() : field.getTitle());
}

QString checkValue(const DataRequestMessage& field, int bound)
{
    const QVector<uint> codePoints = field.getValue().toUcs4();
    if (std::any_of(codePoints.begin(), codePoints.end(), SubjectValueCheck::isControl)) {
        LOG_WARN << "The order's value of " << LoggedText::code(field.getType())
                 << " holds control characters; the order is refused.";
        return QObject::tr("The order's \"%1\" holds control characters, which no certificate may carry. If you "
                           "have any questions please, contact your RA.")
            .arg(fieldName(field));
    }
    if (codePoints.size() > bound) {
        LOG_WARN << "The order's value of " << LoggedText::code(field.getType()) << " has " << codePoints.size()
                 << " characters, more than " << bound << "; the order is refused.";
        return QObject::tr("The order's \"%1\" is longer than the %2 characters a certificate allows. If you have "
                           "any questions please, contact your RA.")
            .arg(fieldName(field))
            .arg(bound);
    }
    return {};
}

} // namespace

int SubjectValueCheck::upperBound(const QString& type)
{
    for (const Bound& bound : Bounds) {
        if (type == QLatin1String(bound.type)) {
            return bound.characters;
        }
    }
    return NameUpperBound;
}

bool SubjectValueCheck::isControl(uint codePoint)
{
    return laysOutTextOfItsOwn(codePoint);
}

QString SubjectValueCheck::refusal(const QList<DataRequestMessage>& fields)
{
    // The holder's name is the first field of that name, wherever it stands: it labels the
    // certificate and both keys.
    const auto holder = std::find_if(fields.begin(), fields.end(), [](const DataRequestMessage& field) {
        return field.getName().compare(OrderDataFields::CommonName, Qt::CaseInsensitive) == 0;
    });
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        QString problem;
        if (PKCS10::isSubjectField(*field) || PKCS10::isAlternativeName(*field)) {
            problem = checkValue(*field, upperBound(field->getType()));
        } else if (field == holder) {
            problem = checkValue(*field, CommonNameBound);
        }
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}
