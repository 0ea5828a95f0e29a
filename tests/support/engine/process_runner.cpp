/*
 * Starts a child process with its input closed, waits for it and gathers its status and output.
 * run_pipeline has no process handling of its own: it builds one bash command and passes it to
 * run_process.
 */
#include "process_runner.h"

#include <QProcess>

namespace test_support {

process_result run_process(const QString& program, const QStringList& args, int timeout_ms,
                           const QString& stdout_file)
{
    QProcess p;
    if (!stdout_file.isEmpty())
        p.setStandardOutputFile(stdout_file);
    p.start(program, args);
    process_result r;
    if (!p.waitForStarted(timeout_ms)) {
        r.err = ("cannot start " + program).toUtf8();
        return r;
    }
    // A program that reads its input gets end of file here; otherwise it would wait until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeout_ms)) {
        // kill() does not wait, so the second wait lets the process end before its status is read.
        p.kill();
        p.waitForFinished();
        r.crashed = true;
    }
    r.crashed = r.crashed || p.exitStatus() != QProcess::NormalExit;
    r.exit_code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

process_result run_pipeline(const QStringList& left, const QStringList& right, int timeout_ms)
{
    const auto quoted = [](const QStringList& words) {
        QStringList out;
        // A single quote inside a word closes the string, adds an escaped quote and reopens it:
        // it's becomes 'it'\''s'.
        for (const QString& w : words)
            out << "'" + QString(w).replace("'", "'\\''") + "'";
        return out.join(' ');
    };
    return run_process("/bin/bash", {"-o", "pipefail", "-c", quoted(left) + " < /dev/null | " + quoted(right)},
                       timeout_ms);
}

} // namespace test_support
