#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A keystead installation in a temporary folder, laid out the way scripts/run.sh lays out the demo
// one: the machine registry hive naming the installation folder, the demo installation's files, a
// system directory with links to this build's middleware stand-ins, the public and private data
// folders and an empty "tokens" folder. With the start-up token set it also holds a private copy of
// the start-up benchmark's tokens (make-bench-tokens.sh, made at build time) with the token module
// stand-in's configurations for one and for eight readers.
class BenchInstallation
{
public:
    enum class Tokens
    {
        StartupSet,
        None,
    };
    explicit BenchInstallation(Tokens tokens = Tokens::StartupSet);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // The environment of a program started on this installation with the start-up token set's
    // stand-in showing `readers` readers (1 or 8), on Qt's offscreen platform.
    QProcessEnvironment environment(int readers) const;
    // The same without the token set's variables: the caller names its own tokens.
    QProcessEnvironment environment() const;
    // A file or folder inside the installation's temporary folder.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Where a started program's standard error goes.
    QString errorFile() const { return m_dir.filePath(QStringLiteral("probe-stderr.txt")); }

    // Makes the program start with a theme folder of its own ("blue"): a copy of the theme in
    // `themeSource` (the source tree's built-in theme) whose top background is `topBackground`.
    bool useThemeWithTopBackground(const QString& themeSource, const QByteArray& topBackground);

private:
    bool make(Tokens tokens);
    bool fail(const QString& why);
    bool makeFolders();
    bool copyInstallation();
    bool writeRegistry();
    bool linkComponents();
    bool copyTokens();

    QTemporaryDir m_dir;
    QString m_error;
};
