#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>

namespace platform {

// How the grid draws a cell: NULL as a dim "NULL", so that it never looks
// like an empty text, a number that does not fit as ####, and the current
// cell with a solid frame in the selection's text colour instead of the
// style's faint focus rectangle.
class cell_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// What a cell with room pixels for its text shows of it: a number that does
// not fit as a row of # filling the room, as spreadsheets show it, since a
// clipped number reads as another number; anything else as it is (the style
// elides it).
QString cell_text(const QString& text, bool number, const QFontMetrics& fm, int room);

// back, moved away from text in small steps until the pair reads at 4.5:1
// at least (WCAG 2.1).
QColor readable_behind(QColor back, const QColor& text);

} // namespace platform
