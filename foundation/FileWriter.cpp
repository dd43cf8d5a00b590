#include "foundation/FileWriter.h"

#include "common/LinkFollowing.h"
#include "common/TemporaryFile.h"
#include "foundation/LogMessage.h"

#include <QFile>

#include <optional>

namespace {

std::string content(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The file the user means: where the chosen name is a link, the file it leads to is written, as an
// editor would, and the link stays; a link that leads nowhere yet has its file made there. A link
// that someone else planted in a shared folder is not followed (EACCES).
int chosenFile(const QString& path, std::string& file)
{
    return followOwnLinks(QFile::encodeName(path).toStdString(), file);
}

// The replacement of the file at `path`, with `mode` or else the rights of the file it replaces.
// Where the file's folder takes no new file but the file itself may be written (a shared report
// file in a folder the user may not write), it is written in place, which the log tells.
int replaceFile(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode)
{
    std::string file;
    if (const int error = chosenFile(path, file)) {
        return error;
    }
    const mode_t rights = mode ? *mode : TemporaryFile::modeOf(file, TemporaryFile::newFileMode());
    bool inPlace = false;
    const int error = TemporaryFile::replaceOrOverwrite(file, content(bytes), rights, inPlace);
    if (inPlace) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(file));
        if (error == 0) {
            LOG_WARN << "No new file can be made in the folder of" << name
                     << "; the file was written in place instead of being replaced whole.";
        } else {
            LOG_WARN << "No new file can be made in the folder of" << name
                     << "; writing the file in place failed:" << FileWriter::cause(error);
        }
    }
    return error;
}

} // namespace

int FileWriter::replace(const QString& path, const QByteArray& bytes, mode_t mode)
{
    return replaceFile(path, bytes, mode);
}

int FileWriter::replaceKeepingMode(const QString& path, const QByteArray& bytes)
{
    return replaceFile(path, bytes, std::nullopt);
}

int FileWriter::create(const QString& path, const QByteArray& bytes, mode_t mode)
{
    std::string file;
    if (const int error = chosenFile(path, file)) {
        return error;
    }
    return TemporaryFile::create(file, content(bytes), mode);
}

QString FileWriter::cause(int error)
{
    return qt_error_string(error);
}

QString FileWriter::failureDetails(const QString& path, int error)
{
    return QStringLiteral("\r\n\r\n%1\r\n%2").arg(path, cause(error));
}
