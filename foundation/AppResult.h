#pragma once

#include <QString>
#include <cstdint>

// keystead's own result codes. They live in the vendor range of CK_RV values and travel in the
// same unsigned 32-bit variables as PKCS#11, Java Card and verification results; zero is success.
enum AppResult : std::uint32_t
{
    NotInWindowsStore = 0x80001000,
    InvalidComponent = 0x80001001,
    MissingComponent = 0x80001002,
    InvalidFormat = 0x80001003,
    FileAccess = 0x80001004,
    AlreadyExists = 0x80001005,
    KeyNotExportable = 0x80001008,
    NoPrivateKey = 0x80001009,
    MissingVendorInformation = 0x8000100A,
    MissingConfigurationFile = 0x8000100B,
    MissingThemeFolder = 0x8000100C,
    PrivateKeyExists = 0x8000100D,
    JavaCardVersionBelow8 = 0x8000100F,
    LogFileTooBig = 0x80001010,
    PrivateKeyExistsNotImported = 0x80001011,
    KeyTooSmall = 0x80001012,
    KeyTooLarge = 0x80001013,
    CertificateMismatch = 0x80001014,
    PrivateKeyNotFound = 0x80001015,
    WrongPassword = 0x80001016,
    FirefoxInstallFailed = 0x80001017,
    OpenSslFailure = 0x80001018,
    NothingToProcess = 0x80001019,
    NoKeyContainer = 0x8000101C,
    DigitalIdNotFound = 0x8000101D,
    InvalidSignatureSize = 0x8000101F,
    RequestIdError = 0x80001021,
    NotSupported = 0x800010FF,
};

// The form every "(0x%1)" message uses: lower-case hexadecimal, no padding, no prefix.
inline QString hexCode(std::uint32_t code)
{
    return QString::number(code, 16);
}
