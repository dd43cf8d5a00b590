#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class CertificateChain;
class Features;
class QWidget;

// How a server-driven enrolment flow ends, whatever it enrols into. It ends once, on its first
// error, cancel or the worker's end: it emits closeThis() (the window closes its wait dialog), shows
// the error when there is one, lets go of what it still holds and deletes itself later. When its
// worker offered to save the stored digital ID as a file, that offer is made after the end, once
// the window's wait dialog is gone, and the flow goes after it. A worker that stores a root the user
// does not trust yet waits for the user's answer, which the flow asks for. A flow lives on the GUI
// thread and shows its dialogs and messages over the window that is its parent.
class EnrolmentFlow : public QObject
{
    Q_OBJECT

public:
    // A message of the worker's as the window shows it while the flow runs: with the paragraph that
    // every end of the flow carries from the note on (noteForErrors). The worker's failure ends the
    // flow just after it.
    QString workerMessage(const QString& text) const;

signals:
    void closeThis();

protected:
    // The worker is not owned; it outlives the flow.
    EnrolmentFlow(Features* worker, QObject* parent);

    // Ends the flow, after showing the error when there is one; nothing once it has ended. From the
    // note on, an end without an error shows the note on its own.
    void finish(const QString& error = QString());
    // Ends the flow at the worker's end, which needs no word of the flow's: the worker has shown its
    // failure through the window (with the note: workerMessage), or it has succeeded.
    void finishAfterWorker();
    // A paragraph added to every later end that is no success: what the user must know however the
    // flow fails or is cancelled from then on.
    void noteForErrors(const QString& note) { m_errorNote = note; }
    bool hasEnded() const { return m_ended; }
    // The window the flow's dialogs and messages lie over.
    QWidget* window() const;

    // What the flow still holds when it ends (a token flow's sessions) is let go of here; `then`
    // runs once it is, on the GUI thread.
    virtual void release(std::function<void()> then);
    // The passwords the flow still holds are wiped as it ends, before its last box and the offer of
    // the file: none of them serves any later step. Each flow wipes its own and its base's.
    virtual void forgetSecrets() {}
    // The chain the issued certificate came in, for the offer of the file; empty by default.
    virtual CertificateChain issuedChain() const;

    // The worker's offer to save the digital ID it stored as a file, made once the flow has ended.
    void noteFileOffer() { m_fileOffered = true; }
    // Makes the offer now; the flow goes after it.
    void offerFile();

    Features* m_worker;

private:
    // Ends the flow after showing `message` as an error, or as information, when it is not empty.
    void end(const QString& message, bool isError);
    void ended();
    // Asks the user whether the root joins the trusted roots and gives the worker the answer.
    void confirmRootCertificate(const QByteArray& root);

    bool m_ended = false;
    bool m_fileOffered = false;
    QString m_errorNote;
};
