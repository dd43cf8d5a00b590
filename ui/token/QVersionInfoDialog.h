#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <memory>

namespace Ui {
class QVersionInfoDialog;
}

// Shows which release of the token middleware is installed: the product values of its registry key,
// its component files found in the system directory with the versions the files carry, and the
// program's own file. The user can save all of it, with a line on the operating system and one on
// the processor architecture, as a UTF-16 text report. exec() gives 1 after a saved report, else 0.
class QVersionInfoDialog : public QBaseDialog
{
    Q_OBJECT

public:
    explicit QVersionInfoDialog(QWidget* parent);
    ~QVersionInfoDialog() override;

private slots:
    void on_saveButton_clicked();

private:
    // Everything is read again for the report: it shows the system as it is when saved.
    static QString reportText();
    // "ProductDistributor", a point and "ProductDistributorVersion" with at least three digits.
    static QString distribution();

    std::unique_ptr<Ui::QVersionInfoDialog> ui;
};
