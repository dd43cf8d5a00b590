/*
 * Keeps the three certificate lists of an enrolment reply. Every getter and every appender opens a
 * trace scope and logs a count or a size before it touches its list. Registering the meta type
 * when the program starts lets the class travel by name through Qt's type system.
 */
#include "crypto/CertificateChain.h"

#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

namespace {

// The variable exists only so that the registration runs during static initialisation, before any
// code asks for the type by name.
const int metaTypeId = qRegisterMetaType<CertificateChain>("CertificateChain");

} // namespace

QList<QByteArray> CertificateChain::getCertsCA_List() const
{
    TRACE_NAMED_SCOPE(ModeExpert, "getCertsCA_List", "");
    LOG_DEBUG << "The list of CA certificates has " << m_ca.size() << " certificate(s)";
    // The list is returned by value, so a caller's changes never reach the chain. Because QList is
    // implicitly shared, the copy stays cheap until someone writes to it.
    return m_ca;
}

QList<QByteArray> CertificateChain::getCertsROOT_List() const
{
    TRACE_NAMED_SCOPE(ModeExpert, "getCertsROOT_List", "");
    LOG_DEBUG << "The list of ROOT certificates has " << m_root.size() << " certificate(s)";
    return m_root;
}

QList<QByteArray> CertificateChain::getCertsMY_List() const
{
    TRACE_NAMED_SCOPE(ModeExpert, "getCertsMY_List", "");
    LOG_DEBUG << "The list of MY certificates has " << m_my.size() << " certificate(s)";
    return m_my;
}

void CertificateChain::setCertsCA_List(const QByteArray& item)
{
    TRACE_NAMED_SCOPE(ModeExpert, "setCertsCA_List", "");
    LOG_DEBUG << "Size of the CA certificate = " << item.size();
    // Each call adds one more item. Duplicates are kept, and there is no way to clear a list.
    m_ca.append(item);
}

void CertificateChain::setCertsROOT_List(const QByteArray& item)
{
    TRACE_NAMED_SCOPE(ModeExpert, "setCertsROOT_List", "");
    LOG_DEBUG << "Size of the ROOT certificate = " << item.size();
    m_root.append(item);
}

void CertificateChain::setCertsMY_List(const QByteArray& item)
{
    TRACE_NAMED_SCOPE(ModeExpert, "setCertsMY_List", "");
    LOG_DEBUG << "Size of the MY certificate = " << item.size();
    m_my.append(item);
}
