#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <memory>

class QKSUBalloonTip;

namespace Ui {
class PutOnlyData;
}

// Asks for the name of a new card. The name becomes a registry key name, so OK stays disabled, and
// a balloon beside the field says why, while the name is empty, holds a backslash or a control
// character, or is longer than a key name can be. exec() gives 1 for OK, else 0.
class PutOnlyData : public QBaseDialog
{
    Q_OBJECT

public:
    PutOnlyData(const QString& text, QWidget* parent);
    ~PutOnlyData() override;

    QString getData() const;

    // Why the text cannot name a registry key below the smart-card list; empty when it can.
    static QString nameProblem(const QString& name);

    // The longest name a registry key may have.
    static constexpr int MaximumNameLength = 255;

private slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_lineEdit_textEdited(const QString& text);

private:
    std::unique_ptr<Ui::PutOnlyData> ui;
    QKSUBalloonTip* m_balloon = nullptr;
};
