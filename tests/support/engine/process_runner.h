#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace test_support {

struct process_result {
    int exit_code = -1;
    bool crashed = false;  // also when it ran out of time
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (at most timeout_ms) with the given arguments.
// stdout_file, when set, receives the standard output instead of out.
process_result run_process(const QString& program, const QStringList& args, int timeout_ms = 120000,
                           const QString& stdout_file = {});

// Runs `left < /dev/null | right` (each a program and its arguments, passed
// as words, never parsed) under bash's pipefail: the status is a failing
// side's, out is right's output, err both sides' errors.
process_result run_pipeline(const QStringList& left, const QStringList& right, int timeout_ms = 120000);

} // namespace test_support
