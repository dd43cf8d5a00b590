#pragma once

#include "token/Features.h"

class QPKCSManager;

// The worker of one visit of the renewal page; it has no Java Card manager.
class RenewalFeatures : public Features
{
    Q_OBJECT

public:
    explicit RenewalFeatures(QPKCSManager* manager);
    ~RenewalFeatures() override;
};
