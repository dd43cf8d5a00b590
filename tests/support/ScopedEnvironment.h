#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace KeysteadTest {

// Sets an environment variable while the object lives and restores its former value (or its
// absence) afterwards. Through Qt, under the lock Qt's own reads take: other threads may be running
// (a worker, a token call just started, which reads QT_NO_GLIB as it starts), and a plain setenv that
// adds a variable moves the environment's array and frees the old one under such a reader.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name)
    {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had = false;
    QByteArray m_old;
};

} // namespace KeysteadTest
