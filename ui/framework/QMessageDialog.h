#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <p11-kit/pkcs11.h>

namespace Ui {
class QMessageDialog;
}

// The box in which the program's windows show information, questions and errors. Reached through
// the three static functions; an error box can save its text to a file. With a slot source (the
// token manager) any slot event ends the box with 0, so a question about a token that was just
// removed does not stay open.
class QMessageDialog : public QBaseDialog
{
    Q_OBJECT

public:
    enum Kind
    {
        Information = 0,
        Question = 1,
        Error = 2,
    };

    // `parent` may be null: the box then keeps its own size and position.
    QMessageDialog(const QString& text, int kind, QObject* slotSource, QWidget* parent);
    ~QMessageDialog() override;

    static void showError(const QString& text, QWidget* parent, QObject* slotSource);
    static void showInformation(const QString& text, QWidget* parent, QObject* slotSource);
    // 1 for "Yes"; 0 for "No", any other close, or a slot event.
    static int showQuestion(const QString& text, QWidget* parent, QObject* slotSource);

    // The bytes a saved message consists of: a little-endian byte-order mark, then the text in
    // UTF-16LE with every line end as CR LF, whatever platform the program runs on.
    static QByteArray savedBytes(const QString& text);

private slots:
    void on_saveButton_clicked();
    void slotsChanged(CK_ULONG slotID, int status);

private:
    static int run(const QString& text, int kind, QWidget* parent, QObject* slotSource);
    void applyKind(int kind);

    std::unique_ptr<Ui::QMessageDialog> ui;
};
