// The worker side of the initialise and wipe wizard: the token's values for the wizard, the
// values the user typed, and the run itself.
#include "token/Features.h"

#include <QRegularExpression>

#include "app/AppResult.h"
#include "app/LogMessage.h"
#include "app/TextHelpers.h"
#include "app/TraceScope.h"
#include "token/QPKCSManager.h"

namespace {

constexpr int Category = ModeExpert;

// PIN limits offered for a token that was never initialised.
constexpr int BlankTokenMinPin = 4;
constexpr int BlankTokenMaxPin = 15;

template <size_t N>
QString paddedText(const CK_UTF8CHAR (&field)[N])
{
    return fromPaddedText(reinterpret_cast<const char*>(field), static_cast<int>(N));
}

} // namespace

void Features::getValuesToken()
{
    TRACE_SCOPE(Category, "getValuesToken", "Features");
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

    if (info.flags & CKF_SO_PIN_FINAL_TRY) {
        emit messageErrorPIN(
            tr("The PUK has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!"));
    } else if (info.flags & CKF_SO_PIN_COUNT_LOW) {
        emit messageErrorPIN(tr("The PUK has previously been entered incorrectly.\nWARNING: Repeated login "
                                "failures may lock the token!"));
    }

    emit tokenModel(paddedText(info.model));
}

void Features::setValuesBoxes(QString puk_, QString labelEdit_, QString pin_)
{
    TRACE_SCOPE(Category, "setValuesBoxes", "Features");
    forgetCredentials();
    puk = puk_;
    newLabel = labelEdit_;
    pin = pin_;
    wipe(puk_);
    wipe(pin_);
}
