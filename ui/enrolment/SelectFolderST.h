#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <functional>
#include <memory>

class FieldCheckMarks;

namespace Ui {
class SelectFolderST;
}

// Asks where a PKCS#12 file of the given name is to be written and, when asked for, the password
// that protects it (4 to 18 characters, typed twice). The folder comes from a chooser only, which
// opens in lastUsedFolder and moves it to the folder chosen: a folder that cannot be written or
// that already holds a file of that name is refused with a message, and the chooser opens again. Writes nothing itself: after exec() gave 1 the caller reads
// the path, the folder and the password.
class SelectFolderST : public QBaseDialog
{
    Q_OBJECT

public:
    static constexpr int minPasswordLength = 4;
    static constexpr int maxPasswordLength = 18;

    // Whether files can be made in the folder.
    using FolderCheck = std::function<bool(const QString& folder)>;

    SelectFolderST(QString fileName, bool askPassword, QWidget* parent);

    // The name the callers propose for a certificate's file: its common name with every character
    // that is not a letter, digit or underscore made "_", then ".p12". Such a name holds no folder
    // and does not begin with a dot, so an empty common name gives "_.p12".
    static QString fileNameFor(const QString& commonName);
    ~SelectFolderST() override;

    // The full path of the file; empty while no folder is chosen.
    QString getFilePath() const;
    // The chosen folder with a trailing "/"; empty while none is chosen.
    QString getFolderPath() const;
    QString getPassword() const;
    // Empties both password fields and overwrites what they held, once the caller's request that
    // took the password has let go of its copy.
    void wipePasswords();

    // Replaces the writability check of the chosen folders (for tests: a superuser may write
    // everywhere).
    void setFolderCheck(FolderCheck check);

public slots:
    void on_fileButton_clicked();
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_fileEdit_textEdited(QString arg1);
    void on_newPassword_textEdited(QString pass);
    void on_confirmPassword_textEdited(QString pass);
    void focusChanged(QWidget* old, QWidget* now);

private:
    void updateButtonsState();
    // The length message for the password, empty when its length is accepted.
    static QString lengthMessage(const QString& pass);

    std::unique_ptr<Ui::SelectFolderST> ui;
    std::unique_ptr<FieldCheckMarks> m_marks;
    QString m_folder;
    QString m_filePath;
    QString m_fileName;
    QString m_chooserCaption;
    bool m_askPassword;
    FolderCheck m_folderCheck;
};
