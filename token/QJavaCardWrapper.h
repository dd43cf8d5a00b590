#pragma once

#include <QLibrary>
#include <QObject>
#include <QString>
#include <mutex>

#include "vendorabi/JavaCardApi.h"

// The binding of the Java Card management library: loads it by absolute path and keeps the
// function table that JC_GetFunctionList returns. The library stays loaded until the process ends.
//
// The GUI thread, the token layer's reading thread and the main window's worker all call the
// library; one lock here keeps their calls from overlapping whatever the library does itself.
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

    // Call-throughs to the table: the library's result unchanged, or InvalidComponent while no
    // table is loaded. `reader` is the NUL-terminated Latin-1 reader name. For the buffer entries a
    // null buffer asks for the length; otherwise *length gives the buffer size and returns the
    // number of bytes written.
    quint32 JC_IsAJavaCard(char* reader, int* isJavaCard, int* cardInitialised);
    quint32 JC_GetCardInfo(char* reader, unsigned char* buffer, JC_ULONG* length);
    quint32 JC_GetCardKey(char* reader, unsigned char* buffer, JC_ULONG* length);
    quint32 JC_TerminateCurrentApp(char* reader);
    quint32 JC_GetAppletInfo(char* reader, unsigned int kind, unsigned char* buffer, JC_ULONG* length);

protected:
    const JavaCardFunctionTable* table() const { return m_table; }

private:
    template <typename Entry>
    Entry entry(unsigned index) const
    {
        return m_table ? reinterpret_cast<Entry>(m_table->fn[index]) : nullptr;
    }

    QLibrary m_library;
    JavaCardFunctionTable* m_table = nullptr;
    std::mutex m_callMutex;
};
