#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QMetaObject>
#include <QPixmap>
#include <QString>
#include <memory>

class QKSUBalloonTip;
class QLabel;
class QLineEdit;
class QWidget;
struct ProxyValues;

namespace Ui {
class ConfigureProxyDialog;
}

// Edits the proxy that the enrolment clients use (protocol, host, port and, when the box is
// checked, user name and password) and tests it: the enrolment server of the configuration is
// asked through the proxy in the fields, by the flows' own client, and the outcome is one message.
// exec() gives 1 once the values are stored, 0 after Cancel (nothing is stored).
class ConfigureProxyDialog : public QBaseDialog
{
    Q_OBJECT

public:
    explicit ConfigureProxyDialog(QWidget* parent);
    ~ConfigureProxyDialog() override;

    // How long the test may go without data moving before it ends as timed out.
    static constexpr int ConnectionTestTimeout = 10000;

private slots:
    void focusChanged(QWidget* old, QWidget* now);
    void on_hostNameEdit_textEdited(const QString& hostName);
    void on_portEdit_textEdited(const QString& port);
    void on_usernameEdit_textEdited(const QString& username);
    void on_passwordEdit_textEdited(const QString& pass);
    void on_connectionTestButton_clicked();
    void on_saveButton_clicked();
    void on_cancelButton_clicked();
    void on_customLabelCheckBox_clicked();
    void typeChanged(int index);

private:
    void readConfigurations();
    void updateButtonsState();
    // The shared check of the four fields: an empty one is explained in the balloon.
    void checkField(QLineEdit* field, QLabel* status, const QString& emptyMessage);
    ProxyValues fieldValues() const;
    void reportTest(bool reached, const QString& error);

    std::unique_ptr<Ui::ConfigureProxyDialog> ui;
    QKSUBalloonTip* m_balloon = nullptr;
    QPixmap m_correctIcon;
    QPixmap m_wrongIcon;
    QMetaObject::Connection m_focusConnection;
};
