#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <string>

class ProbeReport;
class QTreeWidget;

// Waits for keystead's token tree to be filled, stamps "filled" on the probe report, reports the
// token module calls made until that moment, and closes the program's windows. The tree is filled
// when the MainWindow's QTreeWidget "tokensTreeWidget" holds one row per reader and no row's status
// (column-1 Qt::UserRole data) marks a token still to be read.
class TreeFilledWatch : public QObject
{
    Q_OBJECT

public:
    TreeFilledWatch(const ProbeReport& report, int readers);

    TreeFilledWatch(const TreeFilledWatch&) = delete;
    TreeFilledWatch& operator=(const TreeFilledWatch&) = delete;

private:
    void findTree();
    void checkFilled();
    bool treeFilled() const;
    void finish();

    const ProbeReport& m_report;
    const int m_readers;
    QTimer m_search;
    QPointer<QTreeWidget> m_tree;
    bool m_filled = false;
    bool m_callLogFound = false;
    std::string m_callLog;
};
