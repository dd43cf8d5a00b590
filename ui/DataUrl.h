#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// A "data:" address, which carries its bytes in itself (a picture or a style sheet in the vendor's
// page).
class DataUrl
{
public:
    static bool isData(const QUrl& name);
    // The bytes after its first comma: Base64 where the part before says so, else percent-encoded.
    static QByteArray bytes(const QUrl& name);
    // How the log names it: by its kind ("data:image/png;base64"), not by its bytes, which can fill
    // MBs.
    static QString logName(const QUrl& name);
};
