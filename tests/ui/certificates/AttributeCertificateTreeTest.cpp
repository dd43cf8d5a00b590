/*
 * Checks how the attribute-certificate viewer fills its information tree and how it behaves around
 * it. The areas covered are rows against stored golden rows, the hidden whole-value column and cut
 * summaries, role rows and tool tips, the two Copy actions, one-group-open expansion, when Verify
 * shows, and the error for an empty record. SetUp writes OID names before each test so those OIDs
 * show by name. viewer() keeps the loaded record in a member so it outlives the dialog it is
 * handed to. Dialogs here get no manager.
 */
#include "ui/certificates/QViewAttrCertificateDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include "crypto/QSystemACertificate.h"
#include "foundation/Configuration.h"
#include "tests/support/TempDir.h"
#include "tests/ui/certificates/ViewerTestSupport.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using namespace viewertest;

namespace {

// The OID names the installation gives: the group value's OID, and the three extension keywords.
const char OidNames[] = "[OIDS]\n"
                        "2.5.4.3=CN\n"
                        "1.3.6.1.4.1.99999.20=Operadores\n"
                        "[Extensions]\n"
                        "2.16.76.2.3.6.4=friendlyName\n"
                        "1.3.6.1.4.1.99999.10=autonomousCert\n"
                        "1.3.6.1.4.1.99999.11=contentVersion\n";

class AttributeCertificateTreeTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        writeOidNames(QString::fromLatin1(OidNames));
    }

    // Reassigning m_record destroys the previous record, so a dialog from an earlier call must
    // already be gone; in the golden-rows loop each dialog dies at the end of its iteration,
    // before the next call.
    std::unique_ptr<QViewAttrCertificateDialog> viewer(const QString& name)
    {
        m_record = loadAttributeRecord(acFixture(name + ".der"));
        return std::make_unique<QViewAttrCertificateDialog>(nullptr, m_record.get(), &m_parent);
    }

    std::unique_ptr<QSystemACertificate> m_record;
};

} // namespace

TEST_F(AttributeCertificateTreeTest, RowsOfEachAttributeCertificateMatchTheirGoldenRows)
{
    // The five fixtures are compared whole; SCOPED_TRACE names the fixture whose labels, order or
    // values differ.
    for (const char* name : {"ac-roles", "ac-ietf", "ac-service", "ac-unknown", "ac-bare"}) {
        SCOPED_TRACE(name);
        const auto dialog = viewer(QString::fromLatin1(name));
        EXPECT_EQ(rowsOf(informationTree(*dialog)), goldenRows(QString::fromLatin1(name)));
    }
}

// Top-level rows keep their whole value in the hidden third column, which is what Copy takes; a cut
// summary shows 50 characters and "...".
TEST_F(AttributeCertificateTreeTest, TopLevelRowsCarryTheirWholeValueInTheHiddenColumn)
{
    const auto dialog = viewer("ac-ietf");
    QTreeWidget* tree = informationTree(*dialog);
    // Column 2 exists but is hidden, and the two shown columns are pinned at 300 and 350 pixels.
    EXPECT_EQ(tree->columnCount(), 3);
    EXPECT_TRUE(tree->isColumnHidden(2));
    EXPECT_EQ(tree->columnWidth(0), 300);
    EXPECT_EQ(tree->columnWidth(1), 350);

    const QTreeWidgetItem* attributes = topRow(*dialog, "Attributes");
    ASSERT_NE(attributes, nullptr);
    const QString whole = attributes->text(2);
    EXPECT_GT(whole.size(), 50);
    // For example, a 60-character value shows its first 50 characters plus "...", while text(2)
    // keeps all 60.
    EXPECT_EQ(attributes->text(1), whole.left(50) + "...");
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tree->topLevelItem(row);
        SCOPED_TRACE(item->text(0).toStdString());
        EXPECT_FALSE(item->text(2).isEmpty());
        // The shown text, less a trailing "..." when present, must begin the whole value;
        // chopped(0) leaves an uncut value as it is, so an uncut row must also start column 2.
        EXPECT_TRUE(item->text(2).startsWith(item->text(1).chopped(item->text(1).endsWith("...") ? 3 : 0)));
    }

    // Every row at any depth is bold in column 0 and 13 pixels in column 1; comparing the two
    // booleans checks both ways that only top-level rows use the theme's primary colour.
    const QColor primary(getConfigurationValue("Theme/PRIMARY_FONTCOLOR"));
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        EXPECT_EQ((*it)->font(0).weight(), QFont::Bold);
        EXPECT_EQ((*it)->font(1).pixelSize(), 13);
        EXPECT_EQ((*it)->foreground(0).color() == primary, (*it)->parent() == nullptr);
    }
}

// The role row of a value that names nothing is not shown; a role and its children carry the
// whole value as tool tip when the shown one is cut.
TEST_F(AttributeCertificateTreeTest, RolesShowWhatTheyNameAndNothingElse)
{
    const auto dialog = viewer("ac-roles");
    const QTreeWidgetItem* attributes = topRow(*dialog, "Attributes");
    ASSERT_NE(attributes, nullptr);
    // ac-roles gives exactly two Role rows, and each must have children.
    ASSERT_EQ(attributes->childCount(), 2);
    for (int i = 0; i < attributes->childCount(); ++i) {
        EXPECT_EQ(attributes->child(i)->text(0), "Role");
        EXPECT_GT(attributes->child(i)->childCount(), 0);
    }
    // Only the second role's shown value is cut, so only it carries the whole value as tool tip;
    // the first fits and has none.
    const QTreeWidgetItem* full = attributes->child(1);
    EXPECT_EQ(full->toolTip(1), "URI=urn:keystead:role:admin, URI=http://aa.example.org/");
    EXPECT_TRUE(attributes->child(0)->toolTip(1).isEmpty());
}

TEST_F(AttributeCertificateTreeTest, CopyTakesTheWholeValueOfARowOrOfEveryTopLevelRow)
{
    // ac-bare has no attributes, which keeps the Copy all text below short and fixed.
    const auto dialog = viewer("ac-bare");
    // The spy counts status messages; only a copy that puts text on the clipboard sends one.
    QSignalSpy status(dialog.get(), &QViewAttrCertificateDialog::updateMainStatus);
    QTreeWidget* tree = informationTree(*dialog);
    const QList<QAction*> actions = tree->actions();
    // Both actions sit on the tree itself and appear through its actions context menu, Copy first.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(actions.at(0)->text(), "&Copy");
    EXPECT_EQ(actions.at(1)->text(), "&Copy all");
    QClipboard* clipboard = QApplication::clipboard();

    // Without a current row there is nothing to copy.
    clipboard->setText("before");
    // Seeding the clipboard shows that the copy without a current row left it untouched and sent
    // no status.
    tree->setCurrentItem(nullptr);
    actions.at(0)->trigger();
    EXPECT_EQ(clipboard->text(), "before");
    EXPECT_EQ(status.size(), 0);

    tree->setCurrentItem(topRow(*dialog, "Holder Information"));
    actions.at(0)->trigger();
    // A copied row is its label in brackets, a colon, a space and its whole value.
    EXPECT_EQ(clipboard->text(), "[Holder Information]: Email=bare@example.org");
    tree->setCurrentItem(topRow(*dialog, "Holder Information")->child(0));
    actions.at(0)->trigger();
    EXPECT_EQ(clipboard->text(), "[Email]: ");

    // Copy all ignores the current row and joins every top-level row in tree order, each followed
    // by a newline, the last one included.
    actions.at(1)->trigger();
    EXPECT_EQ(clipboard->text(), "[Version:]: V2\n"
                                 "[Serial Number:]: 0A:05\n"
                                 "[Holder Information]: Email=bare@example.org\n"
                                 "[Issuer Information]: Common Name=Keystead Viewer AA, Organization=Keystead "
                                 "Tests, Country=BR\n"
                                 "[Valid not before:]: 2024-01-01 22:30:00\n"
                                 "[Valid not after:]: 2099-12-31 19:00:00\n"
                                 "[No Attributes present]: \n");
    // Three statuses come from three copies that put text on the clipboard: two single copies with
    // one message, then Copy all with its own.
    ASSERT_EQ(status.size(), 3);
    EXPECT_EQ(status.at(0).at(0).toString(), "The information was copied.");
    EXPECT_EQ(status.at(2).at(0).toString(), "The entire information was copied.");
}

// One group is open at a time, but opening a row inside the open group keeps both open.
TEST_F(AttributeCertificateTreeTest, OneGroupIsOpenAtATimeWithTheRowsInsideIt)
{
    const auto dialog = viewer("ac-service");
    dialog->show();
    QTreeWidgetItem* holder = topRow(*dialog, "Holder Information");
    QTreeWidgetItem* attributes = topRow(*dialog, "Attributes");
    ASSERT_NE(attributes, nullptr);
    QTreeWidgetItem* authentication = attributes->child(0);
    ASSERT_EQ(authentication->text(0), "Authentication");
    QTreeWidgetItem* service = authentication->child(0);
    ASSERT_GT(service->childCount(), 0);

    // Opening Attributes closes the Holder group that was open and leaves it unselected.
    holder->setExpanded(true);
    attributes->setExpanded(true);
    EXPECT_FALSE(holder->isExpanded());
    EXPECT_FALSE(holder->isSelected());
    // Rows opened inside the open group keep their ancestors open, and the last one opened becomes
    // the only selected row.
    authentication->setExpanded(true);
    service->setExpanded(true);
    EXPECT_TRUE(attributes->isExpanded());
    EXPECT_TRUE(authentication->isExpanded());
    EXPECT_TRUE(service->isExpanded());
    EXPECT_EQ(informationTree(*dialog)->selectedItems(), QList<QTreeWidgetItem*>{service});

    // Another group closes all of them; closing a row closes what is open inside it.
    holder->setExpanded(true);
    EXPECT_FALSE(attributes->isExpanded());
    EXPECT_FALSE(authentication->isExpanded());
    EXPECT_FALSE(service->isExpanded());
    // Closing Attributes also closes Authentication, which was open inside it.
    attributes->setExpanded(true);
    authentication->setExpanded(true);
    attributes->setExpanded(false);
    EXPECT_FALSE(authentication->isExpanded());
}

TEST_F(AttributeCertificateTreeTest, VerifyNeedsAResponderAddressAndTheSwitchOn)
{
    TempDir issued;
    ASSERT_TRUE(issueAttributeCertificates(issued.path(), 9));

    // The switch must read exactly "on": the "On" row keeps Verify hidden, as do a missing switch
    // and a certificate without a responder address.
    const struct
    {
        const char* name;
        QString lines;
        QString file;
        bool verify;
    } rows[] = {
        {"address, on", "VerifyAttributeCertificate=on\n", issued.filePath("ac-good-url.der"), true},
        {"address, On", "VerifyAttributeCertificate=On\n", issued.filePath("ac-good-url.der"), false},
        {"address, no switch", "", issued.filePath("ac-good-url.der"), false},
        {"no address, on", "VerifyAttributeCertificate=on\n", acFixture("ac-roles.der"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        configure(row.lines);
        const auto record = loadAttributeRecord(row.file);
        QViewAttrCertificateDialog dialog(nullptr, record.get(), &m_parent);
        EXPECT_EQ(!dialog.findChild<QPushButton*>("verifyButton")->isHidden(), row.verify);
        // Save stays hidden in every row, whatever the switch.
        EXPECT_TRUE(dialog.findChild<QPushButton*>("saveButton")->isHidden());
    }
}

// A record without an attribute certificate says so over the caller's window and never shows an
// empty viewer.
TEST_F(AttributeCertificateTreeTest, NothingToShowIsSaidOnceAndTheViewerNeverOpens)
{
    // The box comes from inside the constructor, so the driver and the recorder must exist before
    // the dialog is built.
    ModalDriver driver;
    QList<Box> boxes;
    recordBox(driver, &boxes);
    // A default-constructed record holds no attribute certificate to show.
    QSystemACertificate empty;
    QViewAttrCertificateDialog dialog(nullptr, &empty, &m_parent);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).kind, "Error");
    EXPECT_EQ(boxes.at(0).text, "The information cannot be displayed because a problem was found.");
    EXPECT_EQ(informationTree(dialog)->topLevelItemCount(), 0);
    // exec returns Rejected without showing the viewer; the one modal the driver captured is the
    // error box.
    EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(driver.captured().size(), 1);
}
