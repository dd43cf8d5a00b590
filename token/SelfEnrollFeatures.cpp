/*
 * Builds a Features worker with the given manager and a null second argument, logging its creation
 * and deletion.
 */
#include "token/SelfEnrollFeatures.h"

#include "foundation/LogMessage.h"

SelfEnrollFeatures::SelfEnrollFeatures(QPKCSManager* manager) : Features(manager, nullptr)
{
    LOG_DEBUG << "SelfEnrollFeatures was initialized.";
}

SelfEnrollFeatures::~SelfEnrollFeatures()
{
    LOG_DEBUG << "SelfEnrollFeatures was deleted.";
}
