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
// checked, user name and password) and tests it: a TCP connection to the host and port in the
// fields is opened (within a second, no enrolment server needed), and the outcome is one message
// with the socket's own reason for a failure. A port outside 1 to 65535 stays in its field as typed,
// marked, and is neither tested nor stored.
// exec() gives 1 once the values are stored, 0 after Cancel (nothing is stored).
class ConfigureProxyDialog : public QBaseDialog
{
    Q_OBJECT

public:
    explicit ConfigureProxyDialog(QWidget* parent);
    ~ConfigureProxyDialog() override;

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
    // The shared check of the four fields: a message (an empty field, a port out of range) shows in
    // the balloon at the field and marks it wrong; none marks it right.
    void checkField(QLineEdit* field, QLabel* status, const QString& message);
    static QString emptyMessage(const QLineEdit* field, const QString& message);
    // True, with the port's balloon shown, when the port field holds a number that is no port.
    bool portRefused();
    ProxyValues fieldValues() const;
    void reportTest(bool connected, const QString& error);

    std::unique_ptr<Ui::ConfigureProxyDialog> ui;
    QKSUBalloonTip* m_balloon = nullptr;
    QPixmap m_correctIcon;
    QPixmap m_wrongIcon;
    QMetaObject::Connection m_focusConnection;
};
