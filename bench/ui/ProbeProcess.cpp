/*
 * Runs the probe program once per run() and turns its "probe <name> <value>" output lines into a
 * ProbeResult. The start moment is read from CLOCK_MONOTONIC just before the process starts, and
 * every timestamp the probe reports on that clock becomes milliseconds since then. Standard error
 * goes to a file whose last lines are quoted in the error text when a run fails or times out.
 */
#include "bench/ui/ProbeProcess.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <ctime>
#include <utility>

namespace {

long long monotonicNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double millisecondsSince(long long startNs, long long stampNs)
{
    return static_cast<double>(stampNs - startNs) / 1e6;
}

} // namespace

ProbeProcess::ProbeProcess(QString program, QProcessEnvironment environment, QString errorFile)
    : m_program(std::move(program)), m_environment(std::move(environment)), m_errorFile(std::move(errorFile))
{
}

ProbeResult ProbeProcess::run(const QStringList& arguments, int timeoutMs) const
{
    ProbeResult result;
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setStandardErrorFile(m_errorFile);
    // Read before start(), so the measured times include creating the process.
    const long long startNs = monotonicNs();
    process.start(m_program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        result.error = QStringLiteral("cannot start %1: %2").arg(m_program, process.errorString());
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to end before its error file is read.
        process.waitForFinished(-1);
        result.error = QStringLiteral("no end within %1 s; its last output:\n%2")
                           .arg(timeoutMs / 1000)
                           .arg(lastErrorLines());
        return result;
    }
    // Parsed before the exit status is checked, so a failed run still keeps every fact it printed.
    readReport(process.readAllStandardOutput(), startNs, result);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = QStringLiteral("ended with status %1; its last output:\n%2")
                           .arg(process.exitCode())
                           .arg(lastErrorLines());
    }
    return result;
}

void ProbeProcess::readReport(const QByteArray& output, long long startNs, ProbeResult& result)
{
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("probe ")) {
            continue;
        }
        // For "probe paint 12345" the last space is at 11, so valueAt is 12, the name is
        // line.mid(6, 5) = "paint" and the value 12345; only the last space splits, so names like
        // "call open" keep their inner space. A valueAt of 6 or less means the prefix's space was
        // the last, and the line is skipped.
        const int valueAt = line.lastIndexOf(' ') + 1;
        if (valueAt <= 6) {
            continue;
        }
        const QByteArray name = line.mid(6, valueAt - 7);
        const long long value = line.mid(valueAt).toLongLong();
        if (name == "main") {
            result.mainMs = millisecondsSince(startNs, value);
        } else if (name == "application") {
            result.applicationMs = millisecondsSince(startNs, value);
        } else if (name == "paint") {
            result.paintMs = millisecondsSince(startNs, value);
        } else if (name == "filled") {
            result.filledMs = millisecondsSince(startNs, value);
        } else if (name == "paint-cpu-us") {
            // The "-cpu-us" values are microseconds, so dividing by 1000 gives milliseconds; a
            // value that does not parse as a number reads as 0.
            result.paintCpuMs = static_cast<double>(value) / 1000.0;
        } else if (name == "filled-cpu-us") {
            result.filledCpuMs = static_cast<double>(value) / 1000.0;
        } else if (name == "peak-kib") {
            result.peakMiB = static_cast<double>(value) / 1024.0;
        } else if (name == "calls") {
            result.calls = static_cast<int>(value);
        } else if (name.startsWith("call ")) {
            result.callsByFunction[name.mid(5).toStdString()] = static_cast<int>(value);
        }
    }
}

QString ProbeProcess::lastErrorLines() const
{
    QFile file(m_errorFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    QStringList last;
    // Keeps at most the last 20 pieces; when the file ends in a newline the final piece is empty
    // and counts among them.
    for (int index = std::max(0, lines.size() - 20); index < lines.size(); ++index) {
        last << QString::fromLocal8Bit(lines[index]);
    }
    return last.join(QLatin1Char('\n'));
}
