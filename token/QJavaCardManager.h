#pragma once

#include <QObject>

#include "token/QJavaCardWrapper.h"

// The Java Card operations the rest of the program uses, over the library binding. For now the
// main window only loads the library and reads its version.
class QJavaCardManager : public QJavaCardWrapper
{
    Q_OBJECT

public:
    QJavaCardManager();
    ~QJavaCardManager() override;

    quint32 get_VersionJavaCard() const;
};
