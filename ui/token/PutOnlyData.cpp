/*
 * Asks for a new card's name and checks it on every edit. nameProblem gives the first rule the
 * text breaks, in the order empty, backslash, control character, length, and that result both
 * enables OK and fills the balloon. The constructor checks the initial text the same way, so a
 * prefilled name that breaks a rule starts with OK disabled. OK ends with 1, Cancel with 0.
 */
#include "ui/token/PutOnlyData.h"

#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui_PutOnlyData.h"

namespace {

constexpr int Category = ModeBasic;

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        // Other_Control covers control characters such as tab and line feed.
        if (c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

} // namespace

PutOnlyData::PutOnlyData(const QString& text, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::PutOnlyData>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    // Made after the form, so it lies above the frame it points into.
    m_balloon = new QKSUBalloonTip(this);
    m_balloon->configureForInputChecks();
    ui->lineEdit->setText(text);
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    ui->okButton->setEnabled(nameProblem(text).isEmpty());
}

PutOnlyData::~PutOnlyData() = default;

QString PutOnlyData::getData() const
{
    return ui->lineEdit->text();
}

QString PutOnlyData::nameProblem(const QString& name)
{
    if (name.isEmpty()) {
        return tr("Enter a name for the card.");
    }
    if (name.contains(QLatin1Char('\\'))) {
        return tr("A card name cannot hold a backslash.");
    }
    if (hasControlCharacter(name)) {
        return tr("A card name cannot hold control characters.");
    }
    // size() counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts
    // 2 toward the 255.
    if (name.size() > MaximumNameLength) {
        return tr("A card name can have at most %1 characters.").arg(MaximumNameLength);
    }
    return QString();
}

void PutOnlyData::on_lineEdit_textEdited(const QString& text)
{
    TRACE_SCOPE(Category);
    const QString problem = nameProblem(text);
    ui->okButton->setEnabled(problem.isEmpty());
    if (problem.isEmpty()) {
        m_balloon->hide();
        return;
    }
    m_balloon->play(problem, ui->lineEdit);
}

void PutOnlyData::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    done(1);
}

void PutOnlyData::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    done(0);
}
