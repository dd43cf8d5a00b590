/*
 * Asks, through a folder chooser only, where a PKCS#12 file of a given name goes and, when asked
 * for, for a password typed twice. on_fileButton_clicked keeps opening the chooser until it gets a
 * folder that passes m_folderCheck and holds no file of that name, or until the user cancels; it
 * fills m_folder and m_filePath or leaves both empty. updateButtonsState enables OK from the path
 * and the two password fields. The password checks run whenever a field is edited or gains focus,
 * through the application's focusChanged signal, which the constructor connects and the destructor
 * disconnects. OK and Cancel hide the balloon and end the dialog with 1 or 0.
 */
#include "ui/enrolment/SelectFolderST.h"

#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/enrolment/FieldCheckMarks.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/token/SecretField.h"
#include "ui_SelectFolderST.h"

#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int Category = ModeBasic;

// The default check: a path that does not exist, or that is a file, fails at isDir() before
// writability is looked at.
bool isWritableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

SelectFolderST::SelectFolderST(QString fileName, bool askPassword, QWidget* parent)
    : QBaseDialog(parent),
      ui(std::make_unique<Ui::SelectFolderST>()),
      m_fileName(std::move(fileName)),
      m_askPassword(askPassword),
      m_folderCheck(isWritableFolder)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->okButton->setEnabled(false);
    m_chooserCaption = tr("Select SoftToken Folder");
    ui->label1->setText(tr("Select folder to store your pkcs12 file"));
    // Without a password, both password rows are hidden, and updateButtonsState enables OK without
    // looking at any field.
    if (!m_askPassword) {
        for (QWidget* row : {static_cast<QWidget*>(ui->label2), static_cast<QWidget*>(ui->newPassword),
                             static_cast<QWidget*>(ui->newPasswordStatus), static_cast<QWidget*>(ui->label_2),
                             static_cast<QWidget*>(ui->confirmPassword),
                             static_cast<QWidget*>(ui->confirmPasswordStatus)}) {
            row->hide();
        }
    }
    m_marks = std::make_unique<FieldCheckMarks>(this);
    // The balloon stays hidden until a password field is edited or gains focus.
    m_marks->balloon()->hide();
    // Both fields start empty, which is below minPasswordLength, so both start with the wrong
    // icon.
    ui->newPasswordStatus->setPixmap(m_marks->wrongIcon());
    ui->confirmPasswordStatus->setPixmap(m_marks->wrongIcon());
    connect(qApp, &QApplication::focusChanged, this, &SelectFolderST::focusChanged);
    ui->newPassword->setFocus(Qt::OtherFocusReason);
    updateButtonsState();
}

SelectFolderST::~SelectFolderST()
{
    // The application's focus changes must not reach a dialog that is being taken apart.
    disconnect(qApp, nullptr, this, nullptr);
}

QString SelectFolderST::fileNameFor(const QString& commonName)
{
    // Built once and shared by every call. With Unicode properties, \w also matches letters and
    // digits of any script. Each other character becomes its own "_": "José M/S" gives
    // "José_M_S.p12".
    static const QRegularExpression notWord(QStringLiteral("[^\\w]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString base = commonName;
    base.replace(notWord, QStringLiteral("_"));
    return (base.isEmpty() ? QStringLiteral("_") : base) + QStringLiteral(".p12");
}

QString SelectFolderST::getFilePath() const
{
    return m_filePath;
}

QString SelectFolderST::getFolderPath() const
{
    return m_folder;
}

QString SelectFolderST::getPassword() const
{
    return ui->newPassword->text();
}

void SelectFolderST::wipePasswords()
{
    SecretField::wipe(ui->newPassword);
    SecretField::wipe(ui->confirmPassword);
}

void SelectFolderST::setFolderCheck(FolderCheck check)
{
    m_folderCheck = std::move(check);
}

void SelectFolderST::on_fileButton_clicked()
{
    TRACE_SCOPE(Category);
    // Each pass clears the previous choice first, so a cancelled chooser leaves no path and OK
    // stays disabled when a password is asked for.
    for (;;) {
        ui->fileEdit->clear();
        ui->okButton->setEnabled(false);
        m_folder.clear();
        m_filePath.clear();
        // Where the user last chose a file or folder (at first the Desktop or home folder), never
        // the program's own folder, which is no place for the user's files.
        const QString folder = askExistingFolder(this, m_chooserCaption, lastUsedFolder);
        if (folder.isEmpty()) {
            break;
        }
        // A folder refused below is where the chooser opens again, for the user to look nearby.
        lastUsedFolder = folder;
        if (!m_folderCheck(folder)) {
            QMessageDialog::showError(tr("You don't have permissions to write in path\n'%1'").arg(folder), this,
                                      nullptr);
            continue;
        }
        // For folder "/home/u" and name "a.p12" this gives "/home/u/a.p12".
        const QString path = folder + QLatin1Char('/') + m_fileName;
        LOG_DEBUG << "Full Path chosen = " << path;
        // An existing file is refused, so the caller never writes over one.
        if (QFileInfo::exists(path)) {
            QMessageDialog::showError(tr("The chosen folder already contains a file with the chosen name."), this,
                                      nullptr);
            continue;
        }
        LOG_DEBUG << "The file is choosen.";
        // The trailing "/" is added only when it is missing: "/home/u" becomes "/home/u/", and "/"
        // stays "/".
        m_folder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        m_filePath = path;
        break;
    }
    ui->fileEdit->setText(m_filePath);
    // The box shows the end of a long path; the whole of it on hovering.
    ui->fileEdit->setToolTip(m_filePath);
    updateButtonsState();
}

void SelectFolderST::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    m_marks->balloon()->hide();
    done(1);
}

void SelectFolderST::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    m_marks->balloon()->hide();
    done(0);
}

// Any typing is undone by putting back the chosen path.
void SelectFolderST::on_fileEdit_textEdited(QString /*arg1*/)
{
    // Paths come from the chooser only.
    ui->fileEdit->setText(m_filePath);
}

void SelectFolderST::on_newPassword_textEdited(QString pass)
{
    updateButtonsState();
    m_marks->show(lengthMessage(pass), ui->newPassword, ui->newPasswordStatus);
}

void SelectFolderST::on_confirmPassword_textEdited(QString pass)
{
    updateButtonsState();
    QString messages = lengthMessage(pass);
    // For "abc" against "abcd" the balloon shows both the length message and this one.
    if (pass != ui->newPassword->text()) {
        messages += tr("Password not equal to confirmed Password.\n");
    }
    m_marks->show(messages, ui->confirmPassword, ui->confirmPasswordStatus);
}

// Runs the check of whichever password field gains focus, so the balloon moves to that field.
void SelectFolderST::focusChanged(QWidget* /*old*/, QWidget* now)
{
    if (now == ui->confirmPassword) {
        on_confirmPassword_textEdited(ui->confirmPassword->text());
    } else if (now == ui->newPassword) {
        on_newPassword_textEdited(ui->newPassword->text());
    }
}

void SelectFolderST::updateButtonsState()
{
    if (!m_askPassword) {
        ui->okButton->setEnabled(true);
        return;
    }
    // Counted in UTF-16 code units. With a path chosen, "abcd" typed twice enables OK; "abc"
    // twice, or "abcd" against "abce", does not.
    const int length = ui->newPassword->text().size();
    ui->okButton->setEnabled(!ui->fileEdit->text().isEmpty() && length >= minPasswordLength &&
                             length <= maxPasswordLength &&
                             ui->newPassword->text() == ui->confirmPassword->text());
}

QString SelectFolderST::lengthMessage(const QString& pass)
{
    // Both bounds are inclusive, so lengths 4 and 18 are accepted and 3 and 19 are not.
    if (pass.size() >= minPasswordLength && pass.size() <= maxPasswordLength) {
        return QString();
    }
    return tr("Password must have length between\n%1 and %2 characters.\n")
        .arg(minPasswordLength)
        .arg(maxPasswordLength);
}
