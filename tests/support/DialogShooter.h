#pragma once

#include "ui/framework/ModalRunner.h"

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

namespace KeysteadTest {

// While it lives, every dialog the program runs modally is shown, taken from the whole screen under
// the next expected name ("<folder>/<name>-<suffix>.png") and ended as if dismissed. A wait dialog
// may be closed (and deleted) by the work it waits for while it is being taken.
class DialogShooter
{
public:
    // Called for each wait dialog: after its picture, or, when wait pictures are off, instead of it.
    using WaitHook = std::function<void()>;

    DialogShooter(QString folder, QString suffix, WaitHook onWait = {});
    ~DialogShooter();

    DialogShooter(const DialogShooter&) = delete;
    DialogShooter& operator=(const DialogShooter&) = delete;

    // The names of the next pictures; without wait pictures a wait dialog is left unseen.
    void expect(const QStringList& names, bool withWaitPictures = true);
    // True when every picture was written and every expected one taken.
    bool ok() const { return m_ok && m_names.isEmpty(); }

private:
    int shoot(QDialog& dialog);

    QString m_folder;
    QString m_suffix;
    WaitHook m_onWait;
    QStringList m_names;
    bool m_withWaitPictures = true;
    bool m_ok = true;
    ModalRunner::Handler m_previous;
};

} // namespace KeysteadTest
