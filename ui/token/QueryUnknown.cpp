#include "ui/token/QueryUnknown.h"

#include "crypto/QOSManager.h"
#include "foundation/AppResult.h"
#include "foundation/Configuration.h"
#include "foundation/FileWriter.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/RegistryKey.h"
#include "foundation/RegistryTransaction.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"
#include "token/TokenCall.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/token/JavaCardProfile.h"
#include "ui/token/PutOnlyData.h"
#include "ui_QueryUnknown.h"

#include <QLineEdit>
#include <QFontMetrics>
#include <algorithm>

#include <QRegularExpression>

namespace {

constexpr int Category = ModeBasic;

const char RebrandedCsp[] = "Tarnwick CSP Version 1.0";

// The widest the card key's field grows, so that the box stays within a window.
constexpr int MostKeyFieldWidth = 560;

// The file holds the card's management keys: only its owner may read it.
constexpr mode_t RegistryFileMode = 0600;

bool rebranded()
{
    return getConfigurationValue(QStringLiteral("Product/Rebrand")) == QLatin1String("on");
}

// The card key names the card's profile key: pairs of upper-case hexadecimal digits, as many as a
// key name holds.
bool isCardKeyName(const QString& cardKey)
{
    static const QRegularExpression pairs(QStringLiteral("^(?:[0-9A-F]{2})+$"));
    return cardKey.size() <= PutOnlyData::MaximumNameLength && pairs.match(cardKey).hasMatch();
}

} // namespace

QueryUnknown::QueryUnknown(QPKCSManager* manager, const QString& cardKeyText, CK_SLOT_ID slotID,
                           QWidget* parent, CardAtrReader::Function readAtr)
    : QBaseDialog(parent), m_manager(manager), m_cardKey(cardKeyText),
      ui(std::make_unique<Ui::QueryUnknown>()), m_slot(slotID), m_cardReading(std::make_unique<TokenCall>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->comboBox->setEnabled(false);
    ui->saveButton->setEnabled(false);
    ui->okButton->setEnabled(false);
    // Until the card has been read there is nothing to register it with.
    ui->checkBox->setEnabled(false);
    ui->CPLCToken->setText(m_cardKey);
    showWholeKey();
    fillComboBox();
    startCardReading(CardAtrReader(std::move(readAtr)));
}

QueryUnknown::~QueryUnknown() = default;

void QueryUnknown::showWholeKey()
{
    // The field as wide as the key it shows (a card's key is some 32 digits, wider than the box's
    // own room beside its button in any language); the box grows with it (ContentWidening). A
    // longer key than a box can hold scrolls in the field, whole on the clipboard.
    QLineEdit* field = ui->CPLCToken;
    field->ensurePolished();
    const QFontMetrics metrics = field->fontMetrics();
    // A line edit's size hint is room for 17 'x' and its frame, margins and padding.
    const int frame = field->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    field->setMinimumWidth(std::min(metrics.horizontalAdvance(m_cardKey) + frame, MostKeyFieldWidth));
}

void QueryUnknown::startCardReading(const CardAtrReader& cardReader)
{
    QPKCSManager* manager = m_manager;
    const CK_SLOT_ID slot = m_slot;
    // A dialog closed mid-read does not wait for the card: the read finishes on its own thread.
    m_cardReading->start<std::optional<QByteArray>>(
        [manager, slot, cardReader]() -> std::optional<QByteArray> {
            // Without the slot information no reader is named: the card cannot be read.
            CK_SLOT_INFO info = {};
            QByteArray atr;
            if (manager->getSlotInfo(slot, &info) == CKR_OK && cardReader.readAtr(info, &atr)) {
                return atr;
            }
            return std::nullopt;
        },
        [this](std::optional<QByteArray> atr) { cardRead(atr); });
}

void QueryUnknown::cardRead(const std::optional<QByteArray>& read)
{
    TRACE_SCOPE(Category);
    if (read) {
        const QByteArray& atr = *read;
        m_card.atr = atr;
        LOG_DEBUG << "ATR of the Unknown Token = " << atr.toHex().toUpper();
        m_card.cryptoProvider = rebranded() ? QString::fromLatin1(RebrandedCsp)
                                            : QOSManager::getStringInRegistry("ProductName") +
                                                  QStringLiteral(" Cryptographic Service Provider");
        m_card.atrMask = QByteArray(atr.size(), '\xFF');
    }
    ui->checkBox->setEnabled(!m_knownCardPaths.isEmpty());
}

void QueryUnknown::fillComboBox()
{
    TRACE_SCOPE(Category);
    m_fallback = false;
    RegistryKey base;
    if (base.open(Regwrapper::HKEY_LOCAL_MACHINE, QString::fromLatin1(JavaCardProfile::ProfileBase),
                  Regwrapper::KEY_READ) != Regwrapper::ERROR_SUCCESS) {
        if (base.open(Regwrapper::HKEY_LOCAL_MACHINE,
                      QString::fromLatin1(JavaCardProfile::FallbackProfileBase),
                      Regwrapper::KEY_READ) != Regwrapper::ERROR_SUCCESS) {
            return;
        }
        m_fallback = true;
    }
    QStringList names;
    QString subkey;
    for (Regwrapper::DWORD index = 0; base.subkeyName(index, &subkey) == Regwrapper::ERROR_SUCCESS; ++index) {
        RegistryKey card;
        QByteArray name;
        if (card.open(base.get(), subkey, Regwrapper::KEY_READ) != Regwrapper::ERROR_SUCCESS ||
            card.readWhole(QStringLiteral("Name"), &name) != Regwrapper::ERROR_SUCCESS) {
            continue;
        }
        const QString cardName = RegistryKey::text(name);
        // The first card of a name stands for all that share it.
        if (names.contains(cardName)) {
            continue;
        }
        names << cardName;
        ui->comboBox->addItem(cardName);
        m_knownCardPaths << profileBase() + QLatin1Char('\\') + subkey;
    }
    if (!names.isEmpty()) {
        ui->comboBox->setCurrentIndex(0);
    }
}

QString QueryUnknown::profileBase() const
{
    return QString::fromLatin1(m_fallback ? JavaCardProfile::FallbackProfileBase
                                          : JavaCardProfile::ProfileBase);
}

QString QueryUnknown::knownCardPath() const
{
    return m_knownCardPaths.value(ui->comboBox->currentIndex());
}

void QueryUnknown::on_checkBox_stateChanged(int state)
{
    TRACE_SCOPE(Category);
    const bool chosen = state == Qt::Checked;
    ui->comboBox->setEnabled(chosen);
    ui->saveButton->setEnabled(chosen);
    ui->okButton->setEnabled(chosen);
}

void QueryUnknown::on_copyButton_clicked()
{
    TRACE_SCOPE(Category);
    ui->CPLCToken->selectAll();
    ui->CPLCToken->copy();
    emit updateMainStatus(tr("The text was copied sucessfully."));
}

void QueryUnknown::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    done(0);
}

QString QueryUnknown::registrationProblem() const
{
    if (!isCardKeyName(m_cardKey)) {
        return tr("The card key '%1' cannot name a registry key.").arg(m_cardKey);
    }
    // A smart-card entry without an ATR matches no card.
    if (m_card.atr.isEmpty()) {
        return tr("The ATR of the card could not be read, so the card cannot be registered.");
    }
    return QString();
}

QString QueryUnknown::askName()
{
    const QString problem = registrationProblem();
    if (!problem.isEmpty()) {
        QMessageDialog::showError(problem, this, nullptr);
        return QString();
    }
    PutOnlyData prompt(ui->comboBox->currentText(), this);
    if (ModalRunner::exec(prompt) != 1) {
        return QString();
    }
    return prompt.getData();
}

void QueryUnknown::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString name = askName();
    if (name.isEmpty()) {
        return;
    }
    m_card.name = name;
    RegistryKey existing;
    if (existing.open(Regwrapper::HKEY_LOCAL_MACHINE, JavaCardProfile::smartCardEntryPath(name),
                      Regwrapper::KEY_READ) == Regwrapper::ERROR_SUCCESS) {
        existing.close();
        const QString question =
            tr("A smart card named '%1' is registered already. Do you want to replace its registration with "
               "this card's ATR?")
                .arg(name);
        if (QMessageDialog::showQuestion(question, this, nullptr) != 1) {
            return;
        }
    }
    if (registerInRegistry() != 0) {
        done(0);
        return;
    }
    QMessageDialog::showInformation(
        tr("The registry settings for '%1' have successfully been copied from the "
           "settings for '%2'.\n\nYou should now be able to initialise the token.")
            .arg(name, ui->comboBox->currentText()),
        this, nullptr);
    done(1);
}

void QueryUnknown::on_saveButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString name = askName();
    if (name.isEmpty()) {
        return;
    }
    const QString fileName = askSaveFileName(this, tr("Save Registry File"), QStringLiteral("Registry File (*.reg)"),
                                             QStringLiteral(".reg"), desktopFolderPath);
    if (fileName.isEmpty()) {
        return;
    }
    m_card.name = name;
    const QString text = saveToFile();
    if (text.isEmpty()) {
        done(0);
        return;
    }
    // Registry files of this form are Latin-1: a character beyond it would arrive as "?".
    const QByteArray bytes = text.toLatin1();
    if (QString::fromLatin1(bytes) != text) {
        QMessageDialog::showError(tr("The settings hold characters that a registry file cannot store (only "
                                     "Latin-1 characters). Choose a name without them, or apply the settings "
                                     "directly."),
                                  this, nullptr);
        return;
    }
    const int error = FileWriter::replace(fileName, bytes, RegistryFileMode);
    if (error != 0) {
        LOG_WARN << "Registry file not written:" << FileWriter::cause(error);
        QMessageDialog::showError(
            tr("Unable to save object. Cannot access file (0x%1).").arg(hexCode(FileAccess)) +
                FileWriter::failureDetails(fileName, error),
            this, nullptr);
        done(0);
        return;
    }
    emit updateMainStatus(tr("The registry file has been written successfully"));
    done(1);
}

bool QueryUnknown::readKnownCard(JavaCardProfile::Order order, QVector<JavaCardProfile::Value>* values)
{
    const QString knownPath = knownCardPath();
    LOG_DEBUG << "Key Name = " << knownPath;
    RegistryKey known;
    if (known.open(Regwrapper::HKEY_LOCAL_MACHINE, knownPath, Regwrapper::KEY_READ) !=
        Regwrapper::ERROR_SUCCESS) {
        QMessageDialog::showError(tr("Unable to open %1 for reading").arg(knownPath), this, nullptr);
        return false;
    }
    *values = JavaCardProfile::read(known, order, m_card.name);
    return true;
}

QString QueryUnknown::saveToFile()
{
    TRACE_SCOPE(Category);
    QVector<JavaCardProfile::Value> values;
    if (!readKnownCard(JavaCardProfile::Order::Export, &values)) {
        return QString();
    }
    return JavaCardProfile::registryFile(profileBase() + QLatin1Char('\\') + m_cardKey, values, m_card);
}

uint QueryUnknown::registerInRegistry()
{
    TRACE_SCOPE(Category);
    const QString profilePath = profileBase() + QLatin1Char('\\') + m_cardKey;
    LOG_DEBUG << "Key Name = " << profilePath;
    // The known card is read before anything is written, so a card that cannot be read leaves the
    // registry as it was.
    QVector<JavaCardProfile::Value> values;
    if (!readKnownCard(JavaCardProfile::Order::Copy, &values)) {
        return 1;
    }

    // A full disk is said as such: the user can make room and try again, which the code alone does
    // not tell them.
    const auto failed = [this](QString text, Regwrapper::LONG status) {
        if (status == Regwrapper::ERROR_DISK_FULL) {
            text += QStringLiteral("\n\n") + tr("There is not enough space on the disk.");
        }
        QMessageDialog::showError(text, this, nullptr);
        return 1u;
    };
    const auto writeFailure = [](const QString& value, const QString& path, Regwrapper::LONG status) {
        return tr("Unable to write the value '%1' in %2 (0x%3).")
            .arg(value, path, hexCode(static_cast<quint32>(status)));
    };

    // The profile and the smart-card entry reach the registry together, in one write, or not at all:
    // a registration cut short (a failure, or the program killed half-way) leaves nothing behind.
    RegistryTransaction transaction;
    RegistryKey profile;
    const Regwrapper::LONG profileOpened =
        profile.create(Regwrapper::HKEY_LOCAL_MACHINE, profilePath, Regwrapper::KEY_WRITE, transaction);
    if (profileOpened != Regwrapper::ERROR_SUCCESS) {
        return failed(tr("Unable to open %1 for writing").arg(profilePath), profileOpened);
    }
    for (const JavaCardProfile::Value& value : values) {
        const Regwrapper::LONG status = profile.write(value.name, value.type, value.data);
        if (status != Regwrapper::ERROR_SUCCESS) {
            return failed(writeFailure(value.name, profilePath, status), status);
        }
    }
    profile.close();

    const QString entryPath = JavaCardProfile::smartCardEntryPath(m_card.name);
    LOG_DEBUG << "ATR Key Name = " << entryPath;
    RegistryKey entry;
    const Regwrapper::LONG entryOpened =
        entry.create(Regwrapper::HKEY_LOCAL_MACHINE, entryPath, Regwrapper::KEY_WRITE, transaction);
    if (entryOpened != Regwrapper::ERROR_SUCCESS) {
        return failed(tr("Unable to open %1 for writing").arg(entryPath), entryOpened);
    }
    const QString provider = rebranded() ? QString::fromLatin1(RebrandedCsp) : m_card.cryptoProvider;
    const struct
    {
        const char* name;
        Regwrapper::DWORD type;
        QByteArray data;
    } entryValues[] = {
        {"ATR", Regwrapper::REG_BINARY, m_card.atr},
        {"ATRMask", Regwrapper::REG_BINARY, m_card.atrMask},
        {"Crypto Provider", Regwrapper::REG_SZ, RegistryKey::textData(provider)},
    };
    for (const auto& value : entryValues) {
        const Regwrapper::LONG status = entry.write(QString::fromLatin1(value.name), value.type, value.data);
        if (status != Regwrapper::ERROR_SUCCESS) {
            return failed(writeFailure(QString::fromLatin1(value.name), entryPath, status), status);
        }
    }
    entry.close();
    const Regwrapper::LONG status = transaction.commit();
    if (status != Regwrapper::ERROR_SUCCESS) {
        return failed(tr("Unable to write %1 and %2 in the registry (0x%3).")
                          .arg(profilePath, entryPath, hexCode(static_cast<quint32>(status))),
                      status);
    }
    return 0;
}
