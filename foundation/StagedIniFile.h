#pragma once

#include "common/StagingFolder.h"

#include <QByteArray>
#include <QString>

// INI text put where Qt's INI reader (QSettings) may read and change it: a private copy in a fresh
// folder of its own (common/StagingFolder.h). QSettings opens a path by itself: it follows a link at
// the name, waits on a FIFO and reads a file of any size whole, and it keeps what it read under the
// file's name, so that a replacement of the same size within the same millisecond would go unseen.
// The bytes are read beforehand as the file's kind requires (common/RegularFile.h) and parsed here
// with Qt's own rules (key case, groups, escapes, lists) from the copy.
class StagedIniFile
{
public:
    // `name` is the copy's file name, for QSettings's messages.
    StagedIniFile(const QByteArray& content, const QString& name);

    // False when the copy could not be made (no temporary folder, a full disk).
    bool isValid() const { return m_valid; }
    // The copy, for QSettings.
    const QString& path() const { return m_path; }
    // The copy's bytes as they are now, after a QSettings on it was synced.
    bool read(QByteArray& content) const;
    // Whether the disk of the copy's folder (of the temporary folder, where the copy could not be
    // made) has no room left for a copy of this size, or no file: why a copy or a QSettings sync on
    // it failed, which QSettings does not tell.
    bool lacksRoom() const;

    // Removes the copies' folders that runs killed before they could remove them left in the
    // temporary folder, and gives how many went; those of a keystead still running stay.
    static int removeLeftovers();

private:
    const StagingFolder m_folder;
    const QString m_path;
    const qint64 m_size;
    bool m_valid = false;
};
