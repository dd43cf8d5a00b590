#pragma once

#include "crypto/LibraryInfo.h"
#include "crypto/OSInformation.h"
#include "crypto/SmartCardInfo.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The services the program asks of the operating system, all static and stateless.
class QOSManager
{
public:
    // --- Registry, smart-card and system information --------------------------------------------
    // Registry reads go to the middleware's product key, HKEY_LOCAL_MACHINE
    // "SOFTWARE\Wow6432Node\Brondel\Tarnwick\2.0", in the 32-bit view.

    // A REG_SZ or REG_EXPAND_SZ value (unexpanded); empty when missing. Another type logs an error
    // (InvalidFormat) and gives an empty text.
    static QString getStringInRegistry(const char* valueName);
    // A REG_DWORD value; 0 when missing. Another type logs an error (InvalidFormat) and gives 0.
    static unsigned getIntegerInRegistry(const char* valueName);

    // Appends one record per subkey of the product key's "Cards" (atr = "Mask", atrMask = "Model",
    // at most 16 bytes each). A value that cannot be read is logged and left empty. 0 after a
    // complete walk (also when the key is missing), else the status that cut the walk short.
    static int enumerateProductSmartCards(QVector<SmartCardInfo>& cards);
    // The same over "...\Microsoft\Cryptography\Calais\SmartCards": "ATR" and "ATRMask" (at most
    // MAX_ATR_SIZE bytes each) and "Crypto Provider".
    static int enumerateSupportedSmartCards(QVector<SmartCardInfo>& cards);

    // 0 with the ATR of the card in the named reader, else 1 (`atr` then unchanged). Names longer
    // than 199 characters or holding a NUL are refused rather than cut.
    static int getSmartCardInfo(QString readerName, QByteArray& atr);

    // Appends one record per component file of the middleware, looked for in the system directory.
    // Returns 0.
    static int enumerateLibrariesInfos(QVector<LibraryInfo>& libraries);

    // 0 with name, kernel version and architecture; 1 when the system cannot be asked.
    static int getOSInformation(OSInformation& information);
};

// The version of a component file as "a.b.c.d"; empty when it has none.
QString getLibraryVersion(QString path);
