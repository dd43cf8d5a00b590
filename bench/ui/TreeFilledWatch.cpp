#include "bench/ui/TreeFilledWatch.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeWidget>

#include "bench/ui/ModuleCallLog.h"
#include "bench/ui/ProbeReport.h"
#include "foundation/Configuration.h"
#include "ui/TokenRowStatus.h"

TreeFilledWatch::TreeFilledWatch(const ProbeReport& report, int readers)
    : m_report(report), m_readers(readers)
{
    // The window is built before the event loop runs, so the first turn of the loop finds it; from
    // then on the tree's own signals tell exactly when a row changes, without polling.
    m_search.setInterval(1);
    m_search.setTimerType(Qt::PreciseTimer);
    connect(&m_search, &QTimer::timeout, this, &TreeFilledWatch::findTree);
    m_search.start();
}

void TreeFilledWatch::findTree()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "MainWindow") != 0) {
            continue;
        }
        auto* tree = widget->findChild<QTreeWidget*>(QStringLiteral("tokensTreeWidget"));
        if (tree == nullptr) {
            continue;
        }
        m_search.stop();
        m_tree = tree;
        const QAbstractItemModel* model = tree->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &TreeFilledWatch::checkFilled);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TreeFilledWatch::checkFilled);
        connect(model, &QAbstractItemModel::dataChanged, this, &TreeFilledWatch::checkFilled);
        connect(model, &QAbstractItemModel::modelReset, this, &TreeFilledWatch::checkFilled);
        checkFilled();
        return;
    }
}

void TreeFilledWatch::checkFilled()
{
    if (m_filled || m_tree.isNull() || !treeFilled()) {
        return;
    }
    m_filled = true;
    m_report.stamp("filled");
    disconnect(m_tree->model(), nullptr, this, nullptr);
    // Read now, so that the calls made after this moment (the rest of the refresh) are not counted.
    const ModuleCallLog log(getConfigurationValue(QStringLiteral("System/PKC11LibPath")).toStdString());
    m_callLogFound = log.found();
    m_callLog = log.text();
    // The window is closed outside the tree's signal, once the refresh that filled it is over.
    QTimer::singleShot(0, this, &TreeFilledWatch::finish);
}

bool TreeFilledWatch::treeFilled() const
{
    if (m_tree->topLevelItemCount() != m_readers) {
        return false;
    }
    for (int index = 0; index < m_readers; ++index) {
        if (m_tree->topLevelItem(index)->data(1, Qt::UserRole).value<TokenRowStatus>().isToBeRead()) {
            return false;
        }
    }
    return true;
}

void TreeFilledWatch::finish()
{
    int total = -1;
    if (m_callLogFound) {
        total = 0;
        for (const auto& [function, count] : ModuleCallLog::countByFunction(m_callLog)) {
            m_report.write("call " + function, count);
            total += count;
        }
    }
    m_report.write("calls", total);
    // As the user would: the last window closed ends the event loop, and keystead shuts down the way
    // it always does.
    QApplication::closeAllWindows();
}
