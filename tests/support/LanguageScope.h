#pragma once

#include <QTranslator>

namespace KeysteadTest {

// While it lives, the application speaks the language ("en", "ar", "br" or "pt") as the program
// does: its translation, its style sheet and its direction (right to left in Arabic). The
// configuration must be loaded. loaded() says whether the translation was found.
class LanguageScope
{
public:
    explicit LanguageScope(const char* language);
    ~LanguageScope();

    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = true;
};

} // namespace KeysteadTest
