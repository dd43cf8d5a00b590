#include "ui/framework/PictureResources.h"

#include "foundation/LogMessage.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QMutex>
#include <QResource>
#include <QtEndian>
#include <algorithm>
#include <list>
#include <numeric>

namespace {

QAtomicInt g_folders;

// Registered resource data must live as long as it is registered: until the application object
// goes. Then each folder is unregistered, since Qt lets go of its list of registered folders at the
// process's exit without freeing the folders in it.
struct Published
{
    QByteArray data;
    QString folder;
};
std::list<Published>& published()
{
    static std::list<Published> data;
    return data;
}
QMutex g_publishing; // guards published() and g_unpublishing
bool g_unpublishing = false; // whether the application's end unregisters what is published

void unpublishAll()
{
    const QMutexLocker locker(&g_publishing);
    for (const Published& each : published()) {
        QResource::unregisterResource(reinterpret_cast<const uchar*>(each.data.constData()), each.folder);
    }
    published().clear();
    g_unpublishing = false;
}

void append16(QByteArray& out, quint16 value)
{
    const quint16 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 2);
}

void append32(QByteArray& out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 4);
}

// The resource data of the files in one folder, in Qt's binary resource format (version 2): a
// header ("qres", version, the offsets of the tree, the data and the names), each file's data (its
// size, then its bytes), each name (its length, its hash, its UTF-16 characters), and the tree: the
// root folder, then its files in the order of their names' hashes, which is how Qt looks them up.
QByteArray resourceData(const QList<QString>& names, const QList<QByteArray>& contents)
{
    constexpr int HeaderSize = 20;
    QByteArray data;
    QList<quint32> dataOffsets;
    for (const QByteArray& content : contents) {
        dataOffsets << quint32(data.size());
        append32(data, quint32(content.size()));
        data.append(content);
    }
    QByteArray nameBytes;
    QList<quint32> nameOffsets;
    for (const QString& name : names) {
        nameOffsets << quint32(nameBytes.size());
        append16(nameBytes, quint16(name.size()));
        append32(nameBytes, qt_hash(name));
        for (const QChar c : name) {
            append16(nameBytes, c.unicode());
        }
    }
    std::vector<int> order(std::size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&names](int a, int b) { return qt_hash(names[a]) < qt_hash(names[b]); });

    QByteArray tree;
    const auto lastModified = [&tree] { tree.append(8, '\0'); };
    append32(tree, 0); // the root has no name
    append16(tree, 2); // a folder
    append32(tree, quint32(names.size()));
    append32(tree, 1); // its first child
    lastModified();
    for (const int i : order) {
        append32(tree, nameOffsets[i]);
        append16(tree, 0); // a file, not compressed
        append16(tree, 0); // any country
        append16(tree, 1); // the C locale
        append32(tree, dataOffsets[i]);
        lastModified();
    }

    QByteArray out("qres");
    append32(out, 2);
    append32(out, quint32(HeaderSize + data.size() + nameBytes.size())); // the tree
    append32(out, HeaderSize);                                            // the data
    append32(out, quint32(HeaderSize + data.size()));                     // the names
    return out + data + nameBytes + tree;
}

} // namespace

QString PictureResources::add(const QByteArray& bytes, const QByteArray& suffix)
{
    const QString name = QStringLiteral("%1.%2").arg(m_names.size()).arg(QString::fromLatin1(suffix));
    m_names << name;
    m_contents << bytes;
    return QStringLiteral(":") + folder() + QLatin1Char('/') + name;
}

bool PictureResources::publish()
{
    if (m_names.isEmpty()) {
        return true;
    }
    const QMutexLocker locker(&g_publishing);
    published().push_back({resourceData(m_names, m_contents), folder()});
    const Published& last = published().back();
    if (!QResource::registerResource(reinterpret_cast<const uchar*>(last.data.constData()), last.folder)) {
        published().pop_back();
        LOG_WARN << "Pictures could not be handed to Qt from memory.";
        return false;
    }
    if (!g_unpublishing) {
        // Qt calls its post routines once, when the application object goes; a later application
        // object of the same process asks again.
        qAddPostRoutine(unpublishAll);
        g_unpublishing = true;
    }
    m_number = -1;
    m_names.clear();
    m_contents.clear();
    return true;
}

QString PictureResources::folder()
{
    if (m_number < 0) {
        m_number = g_folders.fetchAndAddRelaxed(1);
    }
    return QStringLiteral("/keystead-pictures-%1").arg(m_number);
}
