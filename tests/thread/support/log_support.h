#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <vector>

namespace test_support {

// Records when each line of a message log appeared and, given a grid, how
// many rows it showed at that moment.
class log_recorder {
public:
    log_recorder(QPlainTextEdit* log, const QElapsedTimer& clock, QAbstractItemView* grid = nullptr) : log_(log)
    {
        at_.assign(log->blockCount(), -1);
        rows_.assign(log->blockCount(), -1);
        QObject::connect(log, &QPlainTextEdit::blockCountChanged, log, [this, &clock, grid](int count) {
            while (int(at_.size()) < count) {
                at_.push_back(clock.elapsed());
                rows_.push_back(grid ? grid->model()->rowCount() : -1);
            }
        });
    }

    QStringList lines() const { return log_->toPlainText().split(u'\n'); }
    // When line i appeared, on the recorder's clock; -1 for lines there
    // before it started.
    qint64 at(int i) const { return i < int(at_.size()) ? at_[i] : -2; }
    int count() const { return log_->blockCount(); }
    int grid_rows_at(int i) const { return i < int(rows_.size()) ? rows_[i] : -2; }

private:
    QPlainTextEdit* log_;
    std::vector<qint64> at_;
    std::vector<int> rows_;
};

// Whether got is some interleaving of the sequences, each kept in its own
// order. Each line is given to a sequence that expects it next; that choice
// is safe as long as a line text belongs to one kind of sequence only, which
// holds for the reports (a success line, or a failure line and the error
// line after it). Returns the first line that fits nowhere, or -1.
inline int unmatched_line(const QStringList& got, QList<QStringList> sequences)
{
    std::vector<int> next(sequences.size(), 0);
    for (int i = 0; i < got.size(); ++i) {
        bool placed = false;
        for (int s = 0; s < sequences.size() && !placed; ++s)
            if (next[s] < sequences[s].size() && sequences[s][next[s]] == got[i]) {
                ++next[s];
                placed = true;
            }
        if (!placed)
            return i;
    }
    for (int s = 0; s < sequences.size(); ++s)
        if (next[s] != sequences[s].size())
            return int(got.size());
    return -1;
}

} // namespace test_support
