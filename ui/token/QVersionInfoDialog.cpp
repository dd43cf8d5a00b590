/*
 * Builds the version dialog and its saved report. The constructor shows the product values from
 * the registry through QOSManager, then fills a three-column tree with the component libraries
 * found present and, last, the program's own file. reportText() reads every value again and also
 * lists absent libraries, the operating system and the build and run architectures.
 * on_saveButton_clicked() writes that text through FileWriter and ends the dialog either way: with
 * 1 when the file was written, with 0 after the error has been shown.
 */
#include "ui/token/QVersionInfoDialog.h"

#include "crypto/QOSManager.h"
#include "foundation/AppResult.h"
#include "foundation/FileWriter.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/ProgramVersion.h"
#include "foundation/TraceScope.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QVersionInfoDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QSysInfo>
#include <QTreeWidgetItem>

namespace {

// Category passed to every TRACE_SCOPE in this file.
constexpr int Category = ModeBasic;

// One width per tree column (description, file name, version); the constructor indexes it by
// column up to 3, so it must keep three entries.
constexpr int ColumnWidths[] = {300, 125, 125};
constexpr int RowFontPixels = 13;

// Only the last path component is kept, so the report and tree show the same name wherever the
// program is installed.
QString programFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The item is made with the tree as its parent, so the tree owns it and no delete is needed; each
// cell gets the same 13-pixel bold font.
void addRow(QTreeWidget* tree, const QStringList& columns)
{
    auto* item = new QTreeWidgetItem(tree, columns);
    QFont font;
    font.setPixelSize(RowFontPixels);
    font.setBold(true);
    for (int column = 0; column < columns.size(); ++column) {
        item->setFont(column, font);
    }
}

} // namespace

QVersionInfoDialog::QVersionInfoDialog(QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QVersionInfoDialog>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->productName->setText(QOSManager::getStringInRegistry("ProductName"));
    ui->productVersion->setText(QOSManager::getStringInRegistry("ProductVersion"));
    ui->productBuild->setText(QOSManager::getStringInRegistry("ProductBuild"));
    ui->productDistribution->setText(distribution());

    QTreeWidget* tree = ui->installedFilesTreeWidget;
    tree->setColumnCount(3);
    tree->setHeaderLabels({tr("Description"), tr("File Name"), tr("File Version")});
    // The bound 3 matches setColumnCount and the size of ColumnWidths.
    for (int column = 0; column < 3; ++column) {
        tree->setColumnWidth(column, ColumnWidths[column]);
    }
    setTreeWidgetDirection(tree);

    QVector<LibraryInfo> libraries;
    QOSManager::enumerateLibrariesInfos(libraries);
    for (const LibraryInfo& library : libraries) {
        // Absent libraries are left out of the tree; only the saved report lists them, as "not
        // installed".
        if (library.present) {
            addRow(tree, {library.description, library.fileName, library.version});
        }
    }
    addRow(tree, {tr("Tarnwick Desk"), programFileName(), ProgramVersion::text()});
}

QVersionInfoDialog::~QVersionInfoDialog() = default;

// The version is padded with zeros to at least three digits: distributor "X" with version 7 gives
// "X.007", with version 1234 "X.1234".
QString QVersionInfoDialog::distribution()
{
    return QOSManager::getStringInRegistry("ProductDistributor") + QLatin1Char('.') +
           QStringLiteral("%1").arg(QOSManager::getIntegerInRegistry("ProductDistributorVersion"), 3, 10,
                                    QLatin1Char('0'));
}

QString QVersionInfoDialog::reportText()
{
    // CR LF ends every line, and the report begins with a line end before the product name.
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = lineEnd + tr("Product Name: %1").arg(QOSManager::getStringInRegistry("ProductName"));
    text += lineEnd + tr("Product Version: %1").arg(QOSManager::getStringInRegistry("ProductVersion"));
    text += lineEnd + tr("Product Build: %1").arg(QOSManager::getStringInRegistry("ProductBuild"));
    text += lineEnd + tr("Product Distribution: %1").arg(distribution());
    text += lineEnd + lineEnd;

    QVector<LibraryInfo> libraries;
    QOSManager::enumerateLibrariesInfos(libraries);
    for (const LibraryInfo& library : libraries) {
        // A file that is there but carries no version is installed all the same.
        QString version = library.version;
        // Absence is tested first, so a missing file is "not installed" even though its version is
        // empty as well.
        if (!library.present) {
            version = tr("not installed");
        } else if (version.isEmpty()) {
            version = tr("unknown version");
        }
        text += QStringLiteral("%1: %2").arg(library.fileName, version) + lineEnd;
    }
    text += QStringLiteral("%1: %2").arg(programFileName(), ProgramVersion::text()) + lineEnd;
    text += lineEnd;

    OSInformation system;
    // The operating-system line appears only when getOSInformation returns 0; the architecture
    // line below is always written, untranslated, with no line end after it.
    if (QOSManager::getOSInformation(system) == 0) {
        text +=
            tr("Operating system: %1, %2").arg(QSysInfo::prettyProductName(), system.architecture) + lineEnd;
    }
    text +=
        QStringLiteral("Application was built in %1 architecture and is currently running in %2 architecture")
            .arg(QSysInfo::buildCpuArchitecture(), QSysInfo::currentCpuArchitecture());
    return text;
}

void QVersionInfoDialog::on_saveButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString fileName = askSaveFileName(this, tr("Save Version information"), QStringLiteral("Text File (*.txt)"),
                                             QStringLiteral(".txt"), desktopFolderPath);
    // An empty name means the save was cancelled: the dialog stays open.
    if (fileName.isEmpty()) {
        return;
    }
    // UTF-16 with a byte-order mark and CR LF line ends, as the program's other reports.
    const QByteArray bytes = QMessageDialog::savedBytes(reportText());
    const int error = FileWriter::replaceKeepingMode(fileName, bytes);
    if (error == 0) {
        // A written report closes the dialog with 1; a failure is logged and shown with the
        // file-access code and details, then closes it with 0.
        done(1);
        return;
    }
    LOG_WARN << "Version report not saved:" << FileWriter::cause(error);
    QMessageDialog::showError(tr("Failed to save (0x%1).").arg(hexCode(FileAccess)) +
                                  FileWriter::failureDetails(fileName, error),
                              this, nullptr);
    done(0);
}
