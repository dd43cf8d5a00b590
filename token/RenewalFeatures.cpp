/*
 * Builds a Features worker with the given manager and a null second argument, logging its creation
 * and deletion.
 */
#include "token/RenewalFeatures.h"

#include "foundation/LogMessage.h"

RenewalFeatures::RenewalFeatures(QPKCSManager* manager) : Features(manager, nullptr)
{
    LOG_DEBUG << "RenewalFeatures was initialized.";
}

RenewalFeatures::~RenewalFeatures()
{
    LOG_DEBUG << "RenewalFeatures was deleted.";
}
