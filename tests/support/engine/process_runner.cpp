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
    p.closeWriteChannel();
    if (!p.waitForFinished(timeout_ms)) {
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

} // namespace test_support
