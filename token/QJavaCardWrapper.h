#pragma once

#include <QLibrary>
#include <QObject>
#include <QString>

#include "token/JavaCardApi.h"

// The binding of the Java Card management library: loads it by absolute path and keeps the
// function table that JC_GetFunctionList returns. The library stays loaded until the process ends.
//
// Only loading is here so far; the table's call-through operations come with the Java Card
// operations that use them.
class QJavaCardWrapper : public QObject
{
public:
    QJavaCardWrapper();
    ~QJavaCardWrapper() override;

    QJavaCardWrapper(const QJavaCardWrapper&) = delete;
    QJavaCardWrapper& operator=(const QJavaCardWrapper&) = delete;

    // 0, MissingComponent (no file), or InvalidComponent (relative path, not loadable, no
    // JC_GetFunctionList, or no table).
    virtual quint32 initialize(const QString& path);
    // Always 0: the table stays valid for the rest of the process.
    virtual quint32 finalize();

    // The table's version field; 0 while nothing is loaded.
    quint32 get_Version() const;

protected:
    const JavaCardFunctionTable* table() const { return m_table; }

private:
    QLibrary m_library;
    JavaCardFunctionTable* m_table = nullptr;
};
