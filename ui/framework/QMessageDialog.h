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
// removed does not stay open. The box is as tall as its text needs, within the window it lies over
// and the screen; a text taller than that scrolls inside it.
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

protected:
    // The box fits its text to the room it has once it covers its window, and again when that
    // room changes.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_saveButton_clicked();
    void slotsChanged(CK_ULONG slotID, int status);

private:
    static int run(const QString& text, int kind, QWidget* parent, QObject* slotSource);
    void applyKind(int kind);
    // The message as tall as its whole text at the width the box gives it, or, where the box would
    // then leave its room, as tall as the room allows, scrolling.
    void fitMessage();
    // The height the box may take: that of the window it lies over, within the screen's room for
    // windows.
    int roomForTheBox() const;

    std::unique_ptr<Ui::QMessageDialog> ui;
};
