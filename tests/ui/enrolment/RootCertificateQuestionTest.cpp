// The question before a root certificate an enrolment server sent joins the user's trusted roots,
// offscreen in both reading directions: what the user checks with the RA (the thumbprint worked
// out from the certificate) stands first and whole, and the name the server chose keeps to one
// line, so that a name made to look like the question's own lines shows as the name it is.
#include "ui/enrolment/RootCertificateQuestion.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include "foundation/TextHelpers.h"
#include "tests/flows/FlowTestSupport.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ModalDriver.h"

using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::ModalDriver;
using KeysteadTest::pkiCertificate;

namespace {

QLabel* label(QDialog& dialog, const char* name)
{
    auto* found = dialog.findChild<QLabel*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The widget lies whole inside the dialog's frame and is shown at its full size: a text that wraps
// has the height its lines need at its width.
bool wholeAndVisible(QWidget* widget, QWidget* frame)
{
    const QRect inFrame(widget->mapTo(frame, QPoint()), widget->size());
    const bool fullSize = widget->hasHeightForWidth()
                              ? widget->height() >= widget->heightForWidth(widget->width())
                              : widget->width() >= widget->sizeHint().width() &&
                                    widget->height() >= widget->sizeHint().height();
    return widget->isVisible() && frame->rect().contains(inFrame) && fullSize;
}

// The place of the widget among the frame's items, from the top.
int placeOf(QLayout* layout, QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i)->widget() == widget) {
            return i;
        }
    }
    return -1;
}

struct DirectionScope
{
    explicit DirectionScope(Qt::LayoutDirection direction) { QApplication::setLayoutDirection(direction); }
    ~DirectionScope() { QApplication::setLayoutDirection(Qt::LeftToRight); }
};

} // namespace

TEST(RootCertificateQuestionTest, TheTrueThumbprintStandsFirstWholeAndTheNameOnOneLine)
{
    const QByteArray realRoot = pkiCertificate("keystead-test-ca.pem");
    const QString realThumbprint = KeysteadTest::opensslFingerprint(realRoot);
    // A root of another key whose name carries the real root's name, then two line separators and a
    // thumbprint line of the real root, then more than a line can hold.
    const QString spoofingName = QStringLiteral("keystead test CA") + QChar(0x2028) + QChar(0x2028) +
                                 QStringLiteral("Thumbprint (SHA-1): ") + realThumbprint + QChar(0x2029) +
                                 QString(120, QLatin1Char('x'));
    FakeEnrolmentServer issuer;
    const QByteArray spoofingRoot =
        issuer.authorityCertificate("foreign-ca", "foreign-ca", -60, 365L * 24 * 3600, spoofingName);
    ASSERT_FALSE(spoofingRoot.isEmpty());
    // The same with right-to-left marks in place of the separators, which show as themselves: they
    // reorder nothing but the name's own line.
    const QChar rightToLeftMark(0x200F);
    const QString markedName = QStringLiteral("keystead test CA") + rightToLeftMark +
                               QStringLiteral(" Thumbprint (SHA-1): ") + rightToLeftMark + realThumbprint +
                               rightToLeftMark + QString(120, QLatin1Char('x'));
    const QByteArray markedRoot =
        issuer.authorityCertificate("foreign-ca", "foreign-ca", -60, 365L * 24 * 3600, markedName);
    // An honest CA's Persian name with its zero-width non-joiner and a number kept in its place by
    // right-to-left marks.
    const QString persianName = QString::fromUtf8("\xDA\xAF\xD9\x88\xD8\xA7\xD9\x87\xDB\x8C\xE2\x80\x8C"
                                                  "\xD9\x86\xD8\xA7\xD9\x85\xD9\x87 \xE2\x80\x8F" "2\xE2\x80\x8F");
    const QByteArray persianRoot =
        issuer.authorityCertificate("foreign-ca", "foreign-ca", -60, 365L * 24 * 3600, persianName);
    ASSERT_FALSE(markedRoot.isEmpty());
    ASSERT_FALSE(persianRoot.isEmpty());
    struct Row
    {
        const char* name;
        QByteArray root;
        QString shownName;
        bool elided;
    };
    const Row rows[] = {
        {"a name made to look like the question's lines", spoofingRoot, shownForeignText(spoofingName), true},
        {"an honest root's name", realRoot, QStringLiteral("keystead test CA"), false},
        {"a name with right-to-left marks made to look like the question's lines", markedRoot, markedName, true},
        {"an honest root's Persian name", persianRoot, persianName, false},
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const DirectionScope scope(direction);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (direction == Qt::RightToLeft ? ", right to left" : ""));
            QWidget window;
            window.resize(800, 560);
            window.show();
            RootCertificateQuestion question(row.root, &window);
            question.show();
            QApplication::processEvents();
            auto* frame = question.findChild<QFrame*>(QStringLiteral("dialogMainFrame"));
            ASSERT_NE(frame, nullptr);
            QLabel* thumbprint = label(question, "thumbprint");
            QLabel* name = label(question, "name");

            // The thumbprint of the root shown, whole, before anything the server wrote.
            const QString expected = KeysteadTest::opensslFingerprint(row.root);
            EXPECT_EQ(thumbprint->text().replace('\n', ':'), expected);
            EXPECT_EQ(thumbprint->text().count('\n'), 1);
            EXPECT_EQ(thumbprint->layoutDirection(), Qt::LeftToRight);
            EXPECT_TRUE(wholeAndVisible(thumbprint, frame));
            EXPECT_LT(placeOf(frame->layout(), thumbprint), placeOf(frame->layout(), name));
            EXPECT_LT(placeOf(frame->layout(), name), placeOf(frame->layout(), label(question, "message")));
            // The frame, with the question's text and its buttons, lies whole in the dialog: there
            // is nothing to scroll to.
            EXPECT_TRUE(question.rect().contains(frame->geometry()));
            for (const char* widget : {"message", "okButton", "cancelButton"}) {
                EXPECT_TRUE(wholeAndVisible(question.findChild<QWidget*>(QLatin1String(widget)), frame))
                    << widget;
            }

            // The name on one line, escaped, elided when longer; whole in its tool tip, as plain text.
            const QString shown = name->text();
            for (const QChar breaking : {QChar('\n'), QChar(0x2028), QChar(0x2029)}) {
                EXPECT_FALSE(shown.contains(breaking));
            }
            EXPECT_LE(name->fontMetrics().horizontalAdvance(shown), name->width());
            EXPECT_LT(name->height(), 2 * name->fontMetrics().lineSpacing());
            // An elided name keeps the direction marks of the part left out after its ellipsis.
            EXPECT_EQ(shown.contains(QChar(0x2026)), row.elided) << shown.toStdString();
            EXPECT_TRUE(row.elided || shown == row.shownName) << shown.toStdString();
            EXPECT_EQ(QTextDocumentFragment::fromHtml(name->toolTip()).toPlainText(), row.shownName);
            EXPECT_EQ(question.name(), row.shownName);

            // Enter does not add a root: No is the default.
            EXPECT_TRUE(question.findChild<QPushButton*>(QStringLiteral("cancelButton"))->isDefault());
        }
    }
}

TEST(RootCertificateQuestionTest, OnlyYesTrustsTheRoot)
{
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    QWidget window;
    ModalDriver driver;
    driver.clickButton(QStringLiteral("Yes"));
    driver.clickButton(QStringLiteral("No"));
    driver.dismiss();
    EXPECT_TRUE(RootCertificateQuestion::ask(root, &window));
    EXPECT_FALSE(RootCertificateQuestion::ask(root, &window));
    EXPECT_FALSE(RootCertificateQuestion::ask(root, &window));
    ASSERT_EQ(driver.captured().size(), 3);
    EXPECT_EQ(driver.captured().first().className, "RootCertificateQuestion");
}
