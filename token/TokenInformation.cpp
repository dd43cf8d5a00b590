/*
 * Builds what the program knows about a slot's token from its token information and, where the
 * module has them, its vendor credential objects. Refresh clears every field. Fill then opens one
 * session, reads the SO, user and vendor credentials plus credentials 3 to 12, and derives the PIN
 * and PUK flags, taking a credential record over the token flags. Refresh then narrows the Ready
 * state to PIN blocked, PIN expired or blank. GetAppletInfo asks the Java Card library only when
 * the library is new enough and the kind is known.
 */
#include "token/TokenInformation.h"

#include <QCoreApplication>
#include <cstring>

#include "foundation/TextHelpers.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"
#include "token/ScopedSession.h"
#include "token/TokenModel.h"
#include "vendorabi/VendorP11.h"

namespace {

// Extra credentials are looked up from id 3 through id 12 inclusive.
constexpr CK_ULONG FirstExtraCredential = 3;
constexpr CK_ULONG LastExtraCredential = 12;
// The largest int, so Refresh's test for zero or fewer valid days never fires on an unknown
// validity.
constexpr int DaysUnknown = 0x7FFFFFFF;

QString blankTokenLabel()
{
    return QCoreApplication::translate("TokenInformation", "Blank Token");
}

bool isBinaryDigit(char c)
{
    return c == '0' || c == '1';
}

} // namespace

TokenInformation::TokenInformation(QPKCSManager* manager, QJavaCardManager* javaCardManager, CK_SLOT_ID slot,
                                   int flags)
    : manager(manager), javaCardManager(javaCardManager)
{
    // Clear resets slotId and state, so both are set after it.
    Clear();
    slotId = slot;
    // A negative flags word has bit 31 set and gives TokenStateFlagged; otherwise bit 0 alone
    // picks NoToken (0) or Unreadable (1).
    state = flags < 0 ? TokenStateFlagged : (flags & 1);
}

void TokenInformation::Clear()
{
    label = blankTokenLabel();
    modelNotC0 = true;
    model04 = false;
    hasExtraCredentials = false;
    hasUserPinCredential = false;
    userPinLocked = false;
    soPinCountLow = false;
    soPinFinalTry = false;
    soPinLocked = false;
    userPinToBeChanged = false;
    hasPuk = true;
    tokenInitialized = false;
    userPinInitialized = false;
    filled = false;
    pinBlocked = false;
    vendorCredentialInitialized = false;
    slotId = 0;
    extraCredentials.clear();
    // Dropping the credential records makes Fill fall back to the token flags for any credential
    // it cannot read again.
    vendorCredential.reset();
    userCredential.reset();
    soCredential.reset();
    state = TokenStateCleared;
}

void TokenInformation::Refresh(CK_SLOT_ID slot)
{
    CK_TOKEN_INFO info = {};
    const quint32 rv = manager->getTokenInfo(slot, &info);
    if (rv == CKR_OK) {
        Refresh(slot, info);
        return;
    }
    // Every field is read again: credential records of an earlier read must not outlive a credential
    // that can no longer be read.
    Clear();
    // If the slot cannot be read either, the state stays Cleared and slotId stays 0.
    CK_SLOT_INFO slotInfo = {};
    if (manager->getSlotInfo(slot, &slotInfo) == CKR_OK) {
        slotId = slot;
        // A present token whose information fails counts as unreadable; the label then shows the
        // slot description.
        state = (slotInfo.flags & CKF_TOKEN_PRESENT) ? TokenStateUnreadable : TokenStateNoToken;
        label = fromPaddedText(reinterpret_cast<const char*>(slotInfo.slotDescription),
                               static_cast<int>(sizeof(slotInfo.slotDescription)));
    }
}

void TokenInformation::Refresh(CK_SLOT_ID slot, const CK_TOKEN_INFO& info)
{
    Clear();
    Fill(&info, slot);
    // Blocked is checked before expiry, so a locked PIN that has also expired shows as blocked.
    if (state == TokenStateReady) {
        if (pinBlocked) {
            state = TokenStatePinBlocked;
        } else if (GetDaysPinStillValid() <= 0) {
            state = TokenStatePinExpired;
        }
    }
    // An uninitialised token overrides any state set above and gets the blank label back in place
    // of its own.
    if (!(info.flags & CKF_TOKEN_INITIALIZED)) {
        state = TokenStateBlank;
        label = blankTokenLabel();
    }
    slotId = slot;
}

std::unique_ptr<Credentials> TokenInformation::readCredential(CK_SESSION_HANDLE session,
                                                              CK_ULONG credentialId)
{
    auto record = std::make_unique<Credentials>(manager);
    // The caller owns the record; nullptr means GetInfoOnSession failed for that id.
    if (!record->GetInfoOnSession(session, credentialId)) {
        return nullptr;
    }
    return record;
}

void TokenInformation::Fill(const CK_TOKEN_INFO* info, CK_SLOT_ID slot)
{
    extraCredentials.clear();

    // One session serves every credential: on a card each session costs its own calls.
    const ScopedSession session(*manager, slot);
    // With no session no credential record is read, and every PIN and PUK flag below comes from
    // the token flags.
    if (session.isOpen()) {
        readCredentials(session.handle());
    }
    hasExtraCredentials = !extraCredentials.isEmpty();

    label = fromPaddedText(reinterpret_cast<const char*>(info->label), static_cast<int>(sizeof(info->label)));

    // Model rules over the raw 16-character field.
    const char* m = reinterpret_cast<const char*>(info->model);
    // Example: a model starting 'C', any two characters, then '1', '0', 'T' is family C; one with
    // "T11U" or "T00U" at indices 2 to 5 is family T.
    const bool familyC =
        m[0] == 'C' && isBinaryDigit(m[3]) && isBinaryDigit(m[4]) && (m[5] == 'T' || m[5] == 'U');
    const bool familyT = m[2] == 'T' && isBinaryDigit(m[3]) && m[3] == m[4] && m[5] == 'U';
    // Only a token of either family whose label contains "Utility", case-sensitive, has no PUK.
    hasPuk = !((familyC || familyT) && label.contains(QStringLiteral("Utility"), Qt::CaseSensitive));
    modelNotC0 = !TokenModel::endsInC0(*info);
    // Characters 10 and 11 must read "04", and the model must not begin with "19" or "33".
    model04 = m[10] == '0' && m[11] == '4' && std::strncmp(m, "19", 2) != 0 && std::strncmp(m, "33", 2) != 0;

    const CK_FLAGS f = info->flags;
    tokenInitialized = (f & CKF_TOKEN_INITIALIZED) != 0;
    // A user credential record overrides the token's user-PIN flags; its locked and to-be-changed
    // fields count only when equal to 1, initialized when nonzero.
    if (userCredential) {
        userPinInitialized = userCredential->initialized != 0;
        hasUserPinCredential = true;
        userPinLocked = userCredential->locked == 1;
        userPinToBeChanged = userCredential->toBeChanged == 1;
    } else {
        userPinInitialized = (f & CKF_USER_PIN_INITIALIZED) != 0;
        hasUserPinCredential = false;
        userPinLocked = (f & CKF_USER_PIN_LOCKED) != 0;
        userPinToBeChanged = (f & CKF_USER_PIN_TO_BE_CHANGED) != 0;
    }
    if (soCredential) {
        soPinCountLow = soCredential->countLow == 1;
        soPinFinalTry = soCredential->finalTry == 1;
        soPinLocked = soCredential->locked == 1;
    } else {
        soPinCountLow = (f & CKF_SO_PIN_COUNT_LOW) != 0;
        soPinFinalTry = (f & CKF_SO_PIN_FINAL_TRY) != 0;
        soPinLocked = (f & CKF_SO_PIN_LOCKED) != 0;
    }

    // Example: a locked user PIN with an unlocked PUK is not blocked, since the PUK can still
    // unlock it; with no PUK it is.
    pinBlocked = userPinLocked && (!hasPuk || soPinLocked);
    slotId = slot;
    filled = true;
    state = TokenStateReady;
}

void TokenInformation::readCredentials(CK_SESSION_HANDLE session)
{
    // A credential that fails to read leaves its pointer holding whatever it held before, null
    // after a Refresh.
    if (auto record = readCredential(session, vendorp11::CKAID_SO_PIN)) {
        soCredential = std::move(record);
    }
    if (auto record = readCredential(session, vendorp11::CKAID_USER_PIN)) {
        userCredential = std::move(record);
    }
    if (auto record = readCredential(session, vendorp11::CKAID_VENDOR)) {
        vendorCredential = std::move(record);
        vendorCredentialInitialized = vendorCredential->initialized != 0;
    }
    // The first id that fails ends the loop, so credentials after a gap are not read.
    for (CK_ULONG id = FirstExtraCredential; id <= LastExtraCredential; ++id) {
        Credentials record(manager);
        if (!record.GetInfoOnSession(session, id)) {
            break;
        }
        extraCredentials.append(record);
    }
}

int TokenInformation::GetDaysPinStillValid() const
{
    // Without a user credential record or a known validity the PIN counts as valid.
    if (userCredential && userCredential->validityKnown) {
        return userCredential->daysValid;
    }
    return DaysUnknown;
}

bool TokenInformation::IsPinBlocked() const
{
    return state == TokenStatePinBlocked;
}

bool TokenInformation::appletInfoAnswered(unsigned int kind) const
{
    // A null library manager answers no kind; kind is unsigned, so only values up to
    // JC_APPLET_SECURE_MESSAGING pass.
    return javaCardManager && javaCardManager->get_VersionJavaCard() >= AppletInfoVersion &&
           kind <= JC_APPLET_SECURE_MESSAGING;
}

quint32 TokenInformation::GetAppletInfo(CK_SLOT_ID slot, unsigned int kind, unsigned char* buffer,
                                        JC_ULONG* length)
{
    CK_SLOT_INFO slotInfo = {};
    // The slot information is needed only for the reader name; failing to read it gives the same
    // unavailable answer as an old library.
    if (!appletInfoAnswered(kind) || manager->getSlotInfo(slot, &slotInfo) != CKR_OK) {
        return AppletInfoUnavailable;
    }
    return GetAppletInfo(slotInfo, kind, buffer, length);
}

quint32 TokenInformation::GetAppletInfo(const CK_SLOT_INFO& slotInfo, unsigned int kind,
                                        unsigned char* buffer, JC_ULONG* length) const
{
    // Checked again because this overload is also called directly.
    if (!appletInfoAnswered(kind)) {
        return AppletInfoUnavailable;
    }
    // The reader name is built from this slot information on each call.
    QByteArray reader = QJavaCardManager::readerName(slotInfo);
    return javaCardManager->getAppletInfo(reader.data(), kind, buffer, length);
}
