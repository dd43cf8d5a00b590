#pragma once

#include "token/Features.h"

class QJavaCardManager;
class QPKCSManager;

// The worker of the main window's token commands, made once for the whole run of the window.
class PKCS11Features : public Features
{
    Q_OBJECT

public:
    explicit PKCS11Features(QPKCSManager* manager, QJavaCardManager* javaCardManager);
    ~PKCS11Features() override;
};
