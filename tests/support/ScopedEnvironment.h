#pragma once

#include <QByteArray>
#include <cstdlib>

namespace KeysteadTest {

// Sets an environment variable while the object lives and restores its former value (or its
// absence) afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old;
        ::setenv(name, value.constData(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_had) {
            ::setenv(m_name, m_old.constData(), 1);
        } else {
            ::unsetenv(m_name);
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
