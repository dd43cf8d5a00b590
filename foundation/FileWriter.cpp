#include "foundation/FileWriter.h"

#include "common/TemporaryFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The file the user means: where the chosen name is a link, the file it leads to is written, as an
// editor would, and the link stays.
std::string nativePath(const QString& path)
{
    const QFileInfo chosen(path);
    const QString target = chosen.isSymLink() ? chosen.canonicalFilePath() : QString();
    return QFile::encodeName(target.isEmpty() ? path : target).toStdString();
}

std::string content(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

int FileWriter::replace(const QString& path, const QByteArray& bytes, mode_t mode)
{
    return TemporaryFile::replace(nativePath(path), content(bytes), mode);
}

int FileWriter::replaceKeepingMode(const QString& path, const QByteArray& bytes)
{
    const std::string target = nativePath(path);
    return TemporaryFile::replace(target, content(bytes), TemporaryFile::modeOf(target, TemporaryFile::newFileMode()));
}

int FileWriter::create(const QString& path, const QByteArray& bytes, mode_t mode)
{
    return TemporaryFile::create(nativePath(path), content(bytes), mode);
}

QString FileWriter::cause(int error)
{
    return qt_error_string(error);
}

QString FileWriter::failureDetails(const QString& path, int error)
{
    return QStringLiteral("\r\n\r\n%1\r\n%2").arg(path, cause(error));
}
