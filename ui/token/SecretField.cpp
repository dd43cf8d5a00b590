#include "ui/token/SecretField.h"

#include <QLineEdit>
#include <QString>

void SecretField::wipe(QLineEdit* field)
{
    // The copy shares the field's characters; once the field has let go of them (setText also
    // drops its undo steps) they are this copy's alone and can be overwritten in place.
    QString held = field->text();
    field->setText(QString());
    if (held.isDetached()) {
        held.fill(QChar(u'\0'));
    }
}
