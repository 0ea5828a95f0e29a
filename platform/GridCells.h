#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace platform {

// How the grid draws a cell: NULL as a dim "NULL", so that it never looks
// like an empty text, and the current cell with a solid frame in the
// selection's text colour instead of the style's faint focus rectangle.
class cell_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// back, moved away from text in small steps until the pair reads at 4.5:1
// at least (WCAG 2.1).
QColor readable_behind(QColor back, const QColor& text);

} // namespace platform
