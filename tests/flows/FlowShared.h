#pragma once

// What the flow tests and the flow review programs share: box texts and the renewal order a visit's
// worker is handed.

#include <QDialog>
#include <QString>
#include <QTextEdit>

#include "token/Features.h"

namespace KeysteadTest {

// The text of one of the program's message boxes.
inline QString boxText(QDialog& box)
{
    const auto* message = box.findChild<QTextEdit*>(QStringLiteral("message"));
    return message != nullptr ? message->toPlainText() : QString();
}

// The question before a root joins the user's trusted roots, as the tests' records name it: by the
// thumbprint it shows, its lines joined by a colon, as "2D:74:...:86".
inline QString rootQuestionText(const QString& thumbprint)
{
    return QStringLiteral("Add a trusted root certificate? ") + thumbprint;
}

// The order of Maria Exemplo's renewal as the renewal page hands it to the visit's worker after the
// log-in: ready for production, a key of 2048 bits, no key pair named by the server.
inline void handRenewalOrder(Features* worker, const QString& orderId, int renewalKind)
{
    worker->setStatus(2);
    worker->setOrderID(orderId);
    worker->setCN(QStringLiteral("Maria Exemplo"));
    worker->setKeySize(2048);
    worker->setIsRenewal(renewalKind);
    worker->setModulusByCorvane(QByteArray());
}

} // namespace KeysteadTest
