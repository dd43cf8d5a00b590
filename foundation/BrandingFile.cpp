#include "foundation/BrandingFile.h"

#include "common/RegularFile.h"
#include "foundation/LogMessage.h"

#include <QFile>

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

const char* kindName(BrandingFile::Kind kind)
{
    switch (kind) {
    case BrandingFile::Kind::Font:
        return "font";
    case BrandingFile::Kind::Picture:
        return "picture";
    case BrandingFile::Kind::Page:
        break;
    }
    return "page";
}

bool builtIn(const QString& path)
{
    return path.startsWith(QLatin1Char(':'));
}

// A theme folder on disk may leave out any of its files (the embedded theme holds its
// pictures and its three fonts): a missing file is no fault, and is said only in the detailed log.
void logRefusal(const QString& path, BrandingFile::Kind kind, const RegularFile& file)
{
    if (file.status() == RegularFile::Status::Missing) {
        LOG_DEBUG << qUtf8Printable(
            QStringLiteral("The %1 %2 does not exist.").arg(QLatin1String(kindName(kind)), path));
        return;
    }
    BrandingFile::logLeftOut(path, kind, QString::fromStdString(file.reason()));
}

} // namespace

std::size_t BrandingFile::bound(Kind kind)
{
    switch (kind) {
    case Kind::Font:
        return 64 * MiB;
    case Kind::Picture:
    case Kind::Page:
        break;
    }
    return 16 * MiB;
}

QByteArray BrandingFile::read(const QString& path, Kind kind)
{
    if (builtIn(path)) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) {
            LOG_DEBUG << qUtf8Printable(QStringLiteral("The %1 %2 is not built into the program.")
                                            .arg(QLatin1String(kindName(kind)), path));
            return {};
        }
        return resource.readAll();
    }
    RegularFile file(QFile::encodeName(path).toStdString(), RegularFile::Links::Follow);
    std::string content;
    if (!file.readAll(content, bound(kind))) {
        logRefusal(path, kind, file);
        return {};
    }
    return QByteArray::fromStdString(content);
}

// One line that names the file and why it is not used; the window goes on without it.
void BrandingFile::logLeftOut(const QString& path, Kind kind, const QString& reason)
{
    LOG_WARN << qUtf8Printable(QStringLiteral("The %1 %2 is left out: %3.")
                                   .arg(QLatin1String(kindName(kind)), path, reason));
}
