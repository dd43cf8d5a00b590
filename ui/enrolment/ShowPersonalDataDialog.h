#pragma once

#include "ui/framework/QBaseDialog.h"

#include <memory>

class PersonalData;
class WrappingTextDelegate;

namespace Ui {
class ShowPersonalDataDialog;
}

// Shows the personal data of an order as the server returned it and asks the user to confirm it
// before anything is done with it. For an enrolment it lists the fields that are not part of the
// document to sign; for a renewal (OK reads "Sign") only those that are. Hidden fields never show.
// exec() gives 1 on OK, 0 on Cancel.
class ShowPersonalDataDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // The data is not owned and must outlive the dialog; the list is filled once, here.
    ShowPersonalDataDialog(PersonalData* data, bool isRenewal, QWidget* parent);
    ~ShowPersonalDataDialog() override;

public slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();

private:
    void fillList();

    PersonalData* m_data;
    bool m_isRenewal;
    WrappingTextDelegate* m_rows = nullptr;
    std::unique_ptr<Ui::ShowPersonalDataDialog> ui;
};
