/*
 * Shows the outcome of a field check: a message that is not empty once trimmed plays in the
 * balloon at the field and sets the wrong mark; otherwise the balloon is hidden and the correct
 * mark is set.
 */
#include "ui/enrolment/FieldCheckMarks.h"

#include "foundation/Folders.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/ThemePicture.h"

#include <QLabel>

FieldCheckMarks::FieldCheckMarks(QWidget* dialog)
    : m_correctIcon(ThemePicture::pixmap(QStringLiteral("icons/icon_correct.png"))),
      m_wrongIcon(ThemePicture::pixmap(QStringLiteral("icons/icon_wrong.png"))), m_balloon(new QKSUBalloonTip(dialog))
{
    m_balloon->configureForInputChecks();
}

void FieldCheckMarks::show(const QString& message, QWidget* field, QLabel* status)
{
    const QString text = message.trimmed();
    // A message made only of blanks or line breaks counts as no message, so the field is marked
    // correct.
    if (!text.isEmpty()) {
        m_balloon->play(text, field);
        status->setPixmap(m_wrongIcon);
        return;
    }
    m_balloon->setVisible(false);
    status->setPixmap(m_correctIcon);
}
