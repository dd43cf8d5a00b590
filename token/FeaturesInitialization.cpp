// The worker side of the initialise and wipe wizard: the token's values for the wizard, the
// values the user typed, and the run itself.
#include "token/Features.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "crypto/QCertificate.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/LockedCredential.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"

namespace {

constexpr int Category = ModeExpert;

// PIN limits offered for a token that was never initialised.
constexpr int BlankTokenMinPin = 4;
constexpr int BlankTokenMaxPin = 15;

// One entry of the list of CA files that were not imported: the file's name, why, and the code.
QString notImported(const QString& file, const QString& reason, quint32 code)
{
    // One substitution for all three, so a '%' in a file name is never taken for a placeholder.
    return QStringLiteral("%1: %2 (0x%3)").arg(QFileInfo(file).fileName(), reason, QString::number(code, 16));
}

QString reasonText(quint32 code)
{
    switch (code) {
    case FileAccess:
        return Features::tr("the file cannot be read");
    case InvalidFormat:
        return Features::tr("the file holds no certificate");
    case AlreadyExists:
        return Features::tr("the certificate is already on the token");
    case CKR_DEVICE_MEMORY:
        return Features::tr("the token is out of memory");
    default:
        return Features::tr("the token refused the certificate");
    }
}

// The warning the wizard shows about the token's PUK, from the token's flags; empty when the PUK
// was never entered wrongly.
QString pukWarning(CK_FLAGS flags)
{
    if (flags & CKF_SO_PIN_FINAL_TRY) {
        return Features::tr("The PUK has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!");
    }
    if (flags & CKF_SO_PIN_COUNT_LOW) {
        return Features::tr("The PUK has previously been entered incorrectly.\nWARNING: Repeated login failures may "
                            "lock the token!");
    }
    return {};
}

template <size_t N>
QString paddedText(const CK_UTF8CHAR (&field)[N])
{
    return fromPaddedText(reinterpret_cast<const char*>(field), static_cast<int>(N));
}

} // namespace

void Features::getValuesToken()
{
    TRACE_SCOPE(Category);
    const Request request(*this, "getValuesToken");
    if (!request) {
        return;
    }
    // A new wizard starts without CA files, and a slot event on its token now ends it.
    caCertificatePath.clear();
    caCertificateFiles.clear();
    awaitedSlot = slotId;

    CK_TOKEN_INFO info{};
    if (manager->getTokenInfo(slotId, &info) != CKR_OK) {
        info = CK_TOKEN_INFO{};
    }

    if (info.flags & CKF_TOKEN_INITIALIZED) {
        emit tokenInfoPinValues(static_cast<int>(info.ulMinPinLen), static_cast<int>(info.ulMaxPinLen));
        emit tokenLabel(paddedText(info.label));
    } else {
        emit tokenInfoPinValues(BlankTokenMinPin, BlankTokenMaxPin);
        // Unicode properties keep letters beyond ASCII ("José" stays "José").
        static const QRegularExpression notWord(QStringLiteral("[^\\w]"),
                                                QRegularExpression::UseUnicodePropertiesOption);
        cn.replace(notWord, QStringLiteral("_"));
        emit tokenLabel(cn);
    }

    const QString warning = pukWarning(info.flags);
    if (!warning.isEmpty()) {
        emit messageErrorPIN(warning);
    }

    emit tokenModel(paddedText(info.model));
}

void Features::setValuesBoxes(QString puk_, QString labelEdit_, QString pin_)
{
    TRACE_SCOPE(Category);
    if (!admitsSetter("setValuesBoxes")) {
        wipe(puk_);
        wipe(pin_);
        return;
    }
    forgetCredentials();
    puk = puk_;
    newLabel = labelEdit_;
    pin = pin_;
    wipe(puk_);
    wipe(pin_);
}

void Features::initializeToken()
{
    TRACE_SCOPE(Category);
    const Request request(*this, "initializeToken");
    if (!request) {
        return;
    }
    quint32 rv = 0;
    {
        // No other thread may open a session on the token between closing them all and the end of
        // its initialisation: the module refuses to initialise a token with open sessions.
        const SessionLocks::Guard slotGuard = manager->lockSlot(slotId);
        manager->closeAllSessions(slotId);
        if (type == 1) {
            // A wipe proves the PUK first, so a wrong one leaves the token as it was.
            CK_SESSION_HANDLE own = 0;
            rv = manager->openSession(slotId, &own);
            if (rv == 0) {
                rv = manager->login(own, CKU_SO, puk);
                manager->closeSession(own);
            }
        }
        if (rv == 0) {
            rv = manager->initTokenWithUserPIN(slotId, puk, newLabel, pin);
        }
    }

    importedCaCount = 0;
    failedCaFiles.clear();
    if (rv == 0 && !caCertificateFiles.isEmpty()) {
        importCaFiles();
    }
    // The run was the only use of the PUK and the PIN.
    forgetCredentials();
    scope.result = static_cast<int>(rv);
    initializeTokenError(rv);
}

void Features::importCaFiles()
{
    TRACE_SCOPE(Category);
    emit setMessage(QStringLiteral("\r\n") +
                    tr("Now importing CA certificates from\n%1.").arg(elideText(caCertificatePath, 60)));

    QStringList failed;
    CK_SESSION_HANDLE own = 0;
    quint32 rv = manager->openSession(slotId, &own);
    QString reason = tr("no session could be opened on the token");
    if (rv == 0) {
        rv = manager->login(own, CKU_USER, pin);
        reason = tr("the token refused the log-in with the new PIN");
    }
    if (rv != 0) {
        // Nothing can be imported without the new user's log-in: every file is named.
        for (const QString& file : caCertificateFiles) {
            failed.append(notImported(file, reason, rv));
        }
    } else {
        for (const QString& file : caCertificateFiles) {
            QCertificate certificate;
            quint32 c = certificate.open(file);
            if (c == InvalidFormat) {
                emit messageDialogQuint32(tr("Failed to imported the Certificate. The format of the "
                                             "Certificate file is invalid (0x%1)."),
                                          c);
            }
            if (c == 0) {
                c = manager->importCertificate(own, &certificate, QString(), false, false, nullptr);
            }
            if (c == 0) {
                ++importedCaCount;
            } else {
                failed.append(notImported(file, reasonText(c), c));
            }
        }
        manager->cacheCertificates(slotId, SlotTokenPresent);
        manager->logout(own);
    }
    if (own != 0) {
        manager->closeSession(own);
    }
    failedCaFiles = failed.join(QStringLiteral(", "));
}

void Features::initializeTokenError(uint error)
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Initialize error = " << error;
    if (error == 0) {
        if (static_cast<quint32>(caCertificateFiles.size()) != importedCaCount) {
            emit messageDialogString(tr("Failed to import one or more certificate files:\n\n%1"),
                                     failedCaFiles);
        }
        finishDialogOperation(1);
        return;
    }

    const bool wiping = type == 1;
    // A wipe refused for its PUK: the token's flags now tell whether the PUK is locked, or what the
    // next try risks.
    CK_FLAGS flagsAfter = 0;
    bool pukLocked = false;
    if (wiping && (error == CKR_PIN_INCORRECT || error == CKR_PIN_LOCKED)) {
        CK_TOKEN_INFO info{};
        if (manager->getTokenInfo(slotId, &info) == CKR_OK) {
            flagsAfter = info.flags;
        }
        pukLocked = error == CKR_PIN_LOCKED || (flagsAfter & CKF_SO_PIN_LOCKED) != 0;
    }
    QString text;
    switch (error) {
    case CKR_PIN_INCORRECT:
        text = wiping ? tr("Failed to wipe the token. Puk incorrect (0x%1).")
                      : tr("Failed to initialize the token. Pin incorrect (0x%1).");
        break;
    case CKR_PIN_INVALID:
        text = wiping ? tr("Failed to wipe the token. Puk invalid (0x%1).")
                      : tr("Failed to initialize the token. Pin invalid (0x%1).");
        break;
    case CKR_PIN_LOCKED:
        text = wiping ? tr("Failed to wipe the token. Pin blocked (0x%1).")
                      : tr("Failed to initialize the token. Pin blocked (0x%1).");
        break;
    default:
        text = wiping ? tr("Failed to wipe the token. Device error (0x%1).")
                      : tr("Failed to initialize the token. Device error (0x%1).");
        break;
    }
    if (pukLocked) {
        text = LockedCredential::withNotice(text, LockedCredential::pukNotice());
    }
    // A wipe refused for its PUK changed nothing: unless that locked the PUK, its wizard stays open
    // for another PUK, and its token's events must still end it.
    const bool askAgain = wiping && error == CKR_PIN_INCORRECT && !pukLocked;
    if (askAgain) {
        emit pukRefused(pukWarning(flagsAfter));
    }
    emit messageDialogQuint32(text, error);
    const std::optional<CK_SLOT_ID> stillAwaited = askAgain ? awaitedSlot : std::optional<CK_SLOT_ID>();
    finishDialogOperation(0);
    awaitedSlot = stillAwaited;
}
