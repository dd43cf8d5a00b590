#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

// The certificates an enrolment reply carries: intermediate CAs ("CA"), roots ("ROOT") and the end
// user's certificates or attribute certificates ("MY"), each the Base64 text of one DER encoding
// exactly as received. Nothing here decodes or checks them. Meta type "CertificateChain".
class CertificateChain
{
public:
    QList<QByteArray> getCertsCA_List() const;
    QList<QByteArray> getCertsROOT_List() const;
    QList<QByteArray> getCertsMY_List() const;

    // Despite their names, these append.
    void setCertsCA_List(const QByteArray& item);
    void setCertsROOT_List(const QByteArray& item);
    void setCertsMY_List(const QByteArray& item);

private:
    QList<QByteArray> m_ca;
    QList<QByteArray> m_root;
    QList<QByteArray> m_my;
};

Q_DECLARE_METATYPE(CertificateChain)
