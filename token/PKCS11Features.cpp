/*
 * Passes both managers straight to Features and logs when this worker is made and when it is
 * deleted.
 */
#include "token/PKCS11Features.h"

#include "foundation/LogMessage.h"

PKCS11Features::PKCS11Features(QPKCSManager* manager, QJavaCardManager* javaCardManager)
    : Features(manager, javaCardManager)
{
    LOG_DEBUG << "PKCS11Features was initialized.";
}

PKCS11Features::~PKCS11Features()
{
    LOG_DEBUG << "PKCS11Features was deleted.";
}
