#pragma once

#include <QList>
#include <QString>
#include <memory>

#include <p11-kit/pkcs11.h>

#include "token/Credentials.h"
#include "vendorabi/JavaCardApi.h"

class QPKCSManager;
class QJavaCardManager;

// The state of a slot's token as the menu rules and the token dialogs decide on it.
enum TokenState : int
{
    TokenStateNoToken = 0,    // no token in the reader
    TokenStateUnreadable = 1, // a token whose information cannot be read
    TokenStateReady = 2,
    TokenStateBlank = 3,      // not initialised
    TokenStatePinBlocked = 4, // the user PIN is locked and no PUK can unlock it
    TokenStateCleared = 5,    // nothing read (also: neither token nor slot readable)
    TokenStateFlagged = 6,    // bit 31 of the row flags, until a refresh
    TokenStatePinExpired = 7, // the user PIN is no longer valid
};

// What the program knows about one slot's token and its PIN and PUK: the token information, and
// where the module offers them the credential objects, which take precedence over the token flags.
// Built on the spot, refreshed once, read and dropped; it owns its credential records.
class TokenInformation
{
public:
    // Not from the Java Card library: the program's answer when applet information cannot be asked.
    static constexpr quint32 AppletInfoUnavailable = 0x8000200A;
    // The first library version that answers applet information.
    static constexpr quint32 AppletInfoVersion = 8;

    // `flags` is the token row's flags word (bit 31 set for a "C0" model); the state comes from it
    // until Refresh.
    TokenInformation(QPKCSManager* manager, QJavaCardManager* javaCardManager, CK_SLOT_ID slot, int flags);

    void Clear();
    // Reads the token and its credentials again; every field is replaced.
    void Refresh(CK_SLOT_ID slot);
    // The same with the token information the caller has just read.
    void Refresh(CK_SLOT_ID slot, const CK_TOKEN_INFO& info);
    // The filling step of Refresh, over the current values.
    void Fill(const CK_TOKEN_INFO* info, CK_SLOT_ID slot);
    // Days the user PIN stays valid; 0x7FFFFFFF (valid) while nothing says otherwise.
    int GetDaysPinStillValid() const;
    bool IsPinBlocked() const;
    // Applet information of the slot's Java Card (kind 0 version, 1 recycle counter, 2 secure
    // messaging), or AppletInfoUnavailable without asking the library when it is older than version 8,
    // the kind is unknown or the slot cannot be read.
    quint32 GetAppletInfo(CK_SLOT_ID slot, unsigned int kind, unsigned char* buffer, JC_ULONG* length);
    // The same with the slot information the caller has just read: only the library is asked.
    quint32 GetAppletInfo(const CK_SLOT_INFO& slotInfo, unsigned int kind, unsigned char* buffer,
                          JC_ULONG* length) const;

    QPKCSManager* manager;
    QJavaCardManager* javaCardManager;
    QString label;
    bool modelNotC0 = true;
    bool model04 = false;
    bool hasExtraCredentials = false;
    bool hasUserPinCredential = false;
    bool userPinLocked = false;
    bool soPinCountLow = false;
    bool soPinFinalTry = false;
    bool soPinLocked = false;
    bool userPinToBeChanged = false;
    bool hasPuk = true;
    bool tokenInitialized = false;
    bool userPinInitialized = false;
    bool filled = false;
    bool pinBlocked = false;
    bool vendorCredentialInitialized = false;
    CK_SLOT_ID slotId = 0;
    // Credentials 3 to 12 that exist, in number order.
    QList<Credentials> extraCredentials;
    // Null when the token has no such credential object.
    std::unique_ptr<Credentials> vendorCredential;
    std::unique_ptr<Credentials> userCredential;
    std::unique_ptr<Credentials> soCredential;
    int state = TokenStateCleared;

private:
    std::unique_ptr<Credentials> readCredential(CK_SESSION_HANDLE session, CK_ULONG credentialId);
    void readCredentials(CK_SESSION_HANDLE session);
    // The library is new enough and the kind is one it knows.
    bool appletInfoAnswered(unsigned int kind) const;
};
