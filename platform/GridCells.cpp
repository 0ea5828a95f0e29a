/*
 * Paints a grid cell by letting the style draw it first, then laying the word NULL and the
 * current-cell frame over the result. The base paint() calls initStyleOption(), where a number too
 * wide for its cell is replaced by # before the style sees the text. Both steps ask the index for
 * grid_model's own roles, so the delegate is meant for views on that model. The colour functions
 * at the end stand apart and depend only on the two colours passed in.
 */
#include "GridCells.h"

#include "GridModel.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

void cell_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    opt.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, opt, index);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (index.data(grid_model::null_role).toBool()) {
        QFont f = option.font;
        f.setItalic(true);
        QColor c = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        c.setAlphaF(0.6f);
        painter->save();
        painter->setFont(f);
        painter->setPen(c);
        // The same margin the style leaves beside item text, so that NULL lines up with the values
        // of neighbouring rows; 3 stands in when there is no widget to ask.
        const int m = option.widget ? option.widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1 : 3;
        painter->drawText(option.rect.adjusted(m, 0, -m, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("NULL"));
        painter->restore();
    }
    auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view && view->currentIndex() == index) {
        painter->save();
        QPen pen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        pen.setWidth(1);
        pen.setStyle(view->hasFocus() ? Qt::SolidLine : Qt::DotLine);
        painter->setPen(pen);
        // A one-pixel pen paints one pixel beyond the rectangle's width and height. In a cell 100
        // pixels wide the rectangle is 97 wide and covers pixels 1 to 98, one pixel inside each
        // edge.
        painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
}

QString cell_text(const QString& text, bool number, const QFontMetrics& fm, int room)
{
    if (!number || fm.horizontalAdvance(text) <= room)
        return text;
    // With room 50 and a # of 8 pixels this gives six of them. Room narrower than one #, or
    // negative once the margins are taken off, gives an empty text.
    return QString(std::max(0, room / fm.horizontalAdvance(u'#')), u'#');
}

void cell_delegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(grid_model::number_role).toBool())
        return;
    const int m = option->widget ? option->widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1 : 3;
    // The base call has already filled in text and font; the text's room is the cell less the
    // margin on both sides.
    option->text = cell_text(option->text, true, option->fontMetrics, option->rect.width() - 2 * m);
}

namespace {

// WCAG 2.1 relative luminance and contrast.
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // Runs from 1 for equal colours to 21 for black and white (1.05 / 0.05), whichever of the two
    // comes first.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor readable_behind(QColor back, const QColor& text)
{
    // The direction depends on the text alone: light text moves the background darker, other text
    // moves it lighter. Stopping at 4.6 keeps a little above the 4.5 that is promised.
    const bool darken = luminance(text) > 0.5;
    for (int i = 0; i < 40 && contrast(back, text) < 4.6; ++i)
        back = darken ? back.darker(106) : back.lighter(104);
    return back;
}

} // namespace platform
