#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

// What one start of the probe program showed. Times are in milliseconds from just before the
// process was started; -1 where the probe did not report the fact.
struct ProbeResult
{
    QString error; // empty when the run reached its goal and ended cleanly
    double mainMs = -1;
    double applicationMs = -1;
    double paintMs = -1;
    double filledMs = -1;
    // The process's CPU time (every thread) at the first paint and when the tree was filled.
    double paintCpuMs = -1;
    double filledCpuMs = -1;
    double peakMiB = -1;
    int calls = -1;
    std::map<std::string, int> callsByFunction;
};

// Starts the probe program (bench_startup_probe) as a fresh process and collects its report.
class ProbeProcess
{
public:
    ProbeProcess(QString program, QProcessEnvironment environment, QString errorFile);

    // One start with the probe's arguments; a run that has not ended after `timeoutMs` is killed.
    ProbeResult run(const QStringList& arguments, int timeoutMs) const;

private:
    static void readReport(const QByteArray& output, long long startNs, ProbeResult& result);
    QString lastErrorLines() const;

    QString m_program;
    QProcessEnvironment m_environment;
    QString m_errorFile;
};
