#include "tests/support/ModalDriver.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"
#include "ui/framework/QWaitDialog.h"

namespace KeysteadTest {

namespace {

QString plainButtonText(const QAbstractButton* button)
{
    QString text = button->text();
    return text.remove(QLatin1Char('&'));
}

CapturedDialog describe(const QDialog& dialog)
{
    CapturedDialog record;
    record.className = QString::fromLatin1(dialog.metaObject()->className());
    record.title = dialog.windowTitle();
    record.hasParent = dialog.parentWidget() != nullptr;
    record.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        record.buttons << plainButtonText(button);
        const auto* push = qobject_cast<const QPushButton*>(button);
        if (push != nullptr && push->isDefault()) {
            record.defaultButton = plainButtonText(push);
        }
    }
    if (const auto* box = qobject_cast<const QMessageBox*>(&dialog)) {
        record.text = box->text();
        record.informativeText = box->informativeText();
        record.icon = box->icon();
        record.textFormat = box->textFormat();
        if (box->defaultButton() != nullptr) {
            record.defaultButton = plainButtonText(box->defaultButton());
        }
    }
    return record;
}

// Notes the close of a dialog. A dialog the driver ran was never shown, so a close that only hides
// it (a wait dialog its window keeps) changes nothing else that could be seen.
class CloseWatch : public QObject
{
public:
    explicit CloseWatch(QObject* dialog) { dialog->installEventFilter(this); }

    bool closed = false;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        closed = closed || event->type() == QEvent::Close;
        return false;
    }
};

} // namespace

ModalDriver::ModalDriver()
{
    m_previous = ModalRunner::setHandler([this](QDialog& dialog) { return handle(dialog); });
}

ModalDriver::~ModalDriver()
{
    ModalRunner::setHandler(std::move(m_previous));
}

void ModalDriver::clickButton(const QString& text)
{
    m_answers.push_back([text](QDialog& dialog) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (plainButtonText(button) == text) {
                button->click();
                return dialog.result();
            }
        }
        ADD_FAILURE() << "the dialog has no button " << qPrintable(text);
        dialog.reject();
        return dialog.result();
    });
}

void ModalDriver::dismiss()
{
    m_answers.push_back([](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    });
}

void ModalDriver::awaitClose()
{
    m_answers.push_back([](QDialog& dialog) {
        // A driver never shows the dialog: its operation closes it.
        EXPECT_TRUE(qobject_cast<QWaitDialog*>(&dialog) != nullptr || dialog.testAttribute(Qt::WA_DeleteOnClose))
            << "only a wait dialog or a dialog that goes when closed can be awaited";
        EXPECT_TRUE(waitClosed(dialog)) << "the dialog was never closed";
        return 0;
    });
}

bool ModalDriver::waitClosed(QDialog& wait, int timeoutMs)
{
    const QPointer<QDialog> running = &wait;
    const CloseWatch watch(&wait);
    return waitUntil([&] { return running.isNull() || watch.closed; }, timeoutMs);
}

void ModalDriver::answerWith(Answer answer)
{
    m_answers.push_back(std::move(answer));
}

ModalDriver::Answer ModalDriver::chooseFile(const QString& folder, const QString& name)
{
    return [folder, name](QDialog& dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(&dialog);
        EXPECT_NE(chooser, nullptr) << "not a file chooser";
        if (chooser == nullptr) {
            dialog.reject();
            return dialog.result();
        }
        chooser->setDirectory(folder);
        chooser->selectFile(name);
        chooser->setOption(QFileDialog::DontConfirmOverwrite);
        dialog.accept(); // QFileDialog::accept takes the typed name
        return dialog.result();
    };
}

int ModalDriver::handle(QDialog& dialog)
{
    CapturedDialog record = describe(dialog);
    // Tests have no main window: without this, ending the dialog would count as closing the last
    // window and quit the event loop, which would hide whether the program itself quits.
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    Answer answer;
    if (m_answers.empty()) {
        answer = [](QDialog& unanswered) {
            unanswered.reject();
            return unanswered.result();
        };
    } else {
        answer = std::move(m_answers.front());
        m_answers.pop_front();
    }
    // Which button ends the dialog is known only after the answer ran; record it for the test.
    QString clicked;
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    const int result = answer(dialog);
    if (box != nullptr && box->clickedButton() != nullptr) {
        clicked = plainButtonText(box->clickedButton());
    }
    record.answer = clicked;
    m_captured.append(record);
    return result;
}

} // namespace KeysteadTest
