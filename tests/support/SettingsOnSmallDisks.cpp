/*
 * Sets up both small disks for one write of the user settings.
 */
#include "tests/support/SettingsOnSmallDisks.h"

#include "foundation/Folders.h"

#include <QFileInfo>

namespace KeysteadTest {

// m_temporary is declared before m_staging, so its path exists when TMPDIR is set to it.
SettingsOnSmallDisks::SettingsOnSmallDisks()
    : m_settings(QFileInfo(getUserSettingsFilePath()).absolutePath()),
      m_staging("TMPDIR", QByteArray::fromStdString(m_temporary.path()))
{
}

} // namespace KeysteadTest
