#pragma once

#include "token/Features.h"

class QPKCSManager;

// The worker of one visit of the self-enrolment page; it has no Java Card manager.
class SelfEnrollFeatures : public Features
{
    Q_OBJECT

public:
    explicit SelfEnrollFeatures(QPKCSManager* manager);
    ~SelfEnrollFeatures() override;
};
