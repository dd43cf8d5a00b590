#include "ui/enrolment/ShowPersonalDataDialog.h"

#include "enrolment/PersonalData.h"
#include "foundation/Configuration.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "ui/framework/WrappingTextDelegate.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_ShowPersonalDataDialog.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QTextDocument>

namespace {

constexpr int Category = ModeBasic;
// Longer titles and values get the whole text as a tool tip.
constexpr int TitleTipLength = 35;
constexpr int ValueTipLength = 65;
// The most of the list's width the titles take; the values have the rest.
constexpr int TitlePercent = 35;

} // namespace

ShowPersonalDataDialog::ShowPersonalDataDialog(PersonalData* data, bool isRenewal, QWidget* parent)
    : QBaseDialog(parent), m_data(data), m_isRenewal(isRenewal), ui(std::make_unique<Ui::ShowPersonalDataDialog>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    if (m_isRenewal) {
        ui->okButton->setText(tr("Sign"));
        ui->dialogTitle->setText(tr("Renewal Request"));
        ui->labelInfo->setText(
            tr("If you agree with the request data above, click on Sign button to sign and confirm the operation."));
    }
    QTreeWidget* tree = ui->informationTreeWidget;
    tree->setColumnCount(2);
    tree->setHeaderLabels({tr("List name"), tr("Value")});
    setTreeWidgetDirection(tree);
    // Every title and value whole, the term the user signs above all: a long text goes on to
    // further lines within the list. Dates, addresses and Latin names read left to right in an
    // Arabic window too.
    m_rows = WrappingTextDelegate::apply(tree, TitlePercent);
    fillList();
}

ShowPersonalDataDialog::~ShowPersonalDataDialog() = default;

void ShowPersonalDataDialog::fillList()
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Put user data in dialog.";
    QTreeWidget* tree = ui->informationTreeWidget;
    tree->clear();
    for (const DataRequestMessage& field : m_data->getFields()) {
        if (field.isHidden() || field.getIsDocToSign() != m_isRenewal) {
            continue;
        }
        // The server's texts, shown as what they hold: a direction override or a line separator
        // in a title or a value is escaped, never reorders the row or starts a line of its own. A
        // tool tip takes them as plain text, whatever markup they look like.
        const QString title = escapeNonPrintable(field.getTitle());
        const QString value = escapeNonPrintable(field.getValue());
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, title);
        item->setText(1, value);
        if (title.size() > TitleTipLength) {
            item->setToolTip(0, Qt::convertFromPlainText(title, Qt::WhiteSpaceNormal));
        }
        if (value.size() > ValueTipLength) {
            item->setToolTip(1, Qt::convertFromPlainText(value, Qt::WhiteSpaceNormal));
        }
    }

    QFont titleFont;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Bold);
    QFont valueFont;
    valueFont.setPixelSize(15);
    valueFont.setWeight(QFont::Normal);
    const QBrush titleColour(QColor(getConfigurationValue(QStringLiteral("Theme/PRIMARY_FONTCOLOR"))));
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        item->setFont(0, titleFont);
        item->setForeground(0, titleColour);
        item->setFont(1, valueFont);
    }
    m_rows->fitColumns();
}

void ShowPersonalDataDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    LOG_TRACE << "The user confirmed the data.";
    done(1);
}

void ShowPersonalDataDialog::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    LOG_TRACE << "The user NOT confirmed the data.";
    done(0);
}
