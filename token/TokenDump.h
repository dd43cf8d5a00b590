#pragma once

#include <QByteArray>
#include <QString>

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// The token dump: every object a session can see, with every attribute the module will give, as a
// text file users read and send to support. Lines end in CR LF; texts are UTF-8. The key material
// of private and secret keys never reaches the file.
class TokenDump
{
public:
    // 0, FileAccess when the file cannot be written (the system's error number in `fileError` when
    // one is given), or the CK_RV of a search that failed. The file is replaced only by a complete
    // dump that is on disk; on failure an existing file stays as it was.
    static quint32 write(QPKCSManager& manager, CK_SESSION_HANDLE session, const QString& filePath,
                         int* fileError = nullptr);

    // The standard CKM_ name; "CKM_VENDOR_DEFINED", "CKM_UNAVAILABLE" for an unavailable value, else
    // empty.
    static QString mechanismName(CK_MECHANISM_TYPE mechanism);

    // What follows "NAME: " on an attribute's line, with "\n" for line breaks inside it.
    static QString formatValue(CK_ATTRIBUTE_TYPE type, const QByteArray& value);
    // Rows of 16 bytes, each "\n", five blanks, the cells and the printable characters.
    static QString hexDump(const QByteArray& value);

    // The dump's text of one object of the class (its attribute lines only), read in two calls.
    static QString objectText(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                              CK_OBJECT_CLASS objectClass);
};
