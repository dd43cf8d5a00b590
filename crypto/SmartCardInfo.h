#pragma once

#include <QByteArray>
#include <QString>

// One smart card of a registered-card list. For the middleware's own card models `atr` holds the
// "Mask" bytes and `atrMask` the "Model" bytes: the token information dialog reads them that way.
struct SmartCardInfo
{
    QString name;
    QByteArray atr;
    QByteArray atrMask;
    QString cryptoProvider;
};
