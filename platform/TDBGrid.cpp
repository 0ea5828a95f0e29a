#include "TDBGrid.h"

#include "Components.h"
#include "GridCells.h"
#include "TADOQuery.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// A tooltip of text as wide as the text, wrapping only where a line is
// wider than the screen. Rich text alone would be wrapped at a width of
// the toolkit's choosing (about 110 px for a few words), plain text would
// be taken for markup where it looks like some; a table cell of the text's
// own width, its white space kept, is neither.
QString TipMarkup(const QString& AText, const QWidget* ANear, const QPoint& AGlobalPos)
{
    QTextDocument probe;
    const int margin = static_cast<int>(std::ceil(probe.documentMargin()));
    probe.setDefaultFont(QToolTip::font());
    probe.setDocumentMargin(0);
    QTextOption no_wrap;
    no_wrap.setWrapMode(QTextOption::NoWrap);
    probe.setDefaultTextOption(no_wrap);
    probe.setPlainText(AText);
    const int natural = static_cast<int>(std::ceil(probe.idealWidth())) + 1;

    const QScreen* screen = QGuiApplication::screenAt(AGlobalPos);
    if (!screen)
        screen = ANear->screen();
    // The tip's label and document add their margins around the table.
    const int frame = ANear->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, ANear);
    const int chrome = 2 * (1 + frame + margin);
    const int room = std::max(1, screen->availableGeometry().width() - chrome);
    return QStringLiteral("<table width=\"%1\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                          "<td style=\"white-space:pre-wrap\">%2</td></tr></table>")
        .arg(std::min(natural, room))
        .arg(AText.toHtmlEscaped());
}

// A header whose sections are measured in its own font. Qt measures them in
// the bold of it, for the sections a selection lights; ours are never lit,
// and the bold face would be one more font to load before the first paint.
class plain_header : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (!model())
            return {};
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.fontMetrics = fontMetrics();
        option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

// The indicator column: an empty vertical header that marks the current row
// with a small triangle.
class indicator_header : public plain_header {
public:
    explicit indicator_header(QWidget* parent)
        : plain_header(Qt::Vertical, parent)
    {
    }

    QSize sizeHint() const override { return {width_px, QHeaderView::sizeHint().height()}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        auto* m = dynamic_cast<const platform::grid_model*>(model());
        if (!m || m->current_row() != logicalIndex)
            return;
        const double h = std::min(rect.height() - 6, 8);
        const double w = h / 2 + 1;
        const QPointF c = QRectF(rect).center();
        QPainterPath marker;
        marker.moveTo(c.x() - w / 2, c.y() - h / 2);
        marker.lineTo(c.x() + w / 2, c.y());
        marker.lineTo(c.x() - w / 2, c.y() + h / 2);
        marker.closeSubpath();
        painter->save();
        // The style leaves the clip of the section's text behind.
        painter->setClipRect(rect, Qt::ReplaceClip);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(marker, palette().color(QPalette::WindowText));
        painter->restore();
    }

private:
    static constexpr int width_px = 12;
};

// The titles: clickable, and the one under the mouse is lit, since the
// style draws no hover state for header sections.
class title_header : public plain_header {
public:
    explicit title_header(QWidget* parent)
        : plain_header(Qt::Horizontal, parent)
    {
        setAttribute(Qt::WA_Hover);
        viewport()->setAttribute(Qt::WA_Hover);
        viewport()->setMouseTracking(true);
    }

protected:
    bool viewportEvent(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            set_hot(logicalIndexAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
            break;
        case QEvent::MouseMove:
            set_hot(logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            set_hot(-1);
            break;
        default:
            break;
        }
        return QHeaderView::viewportEvent(event);
    }

    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (logicalIndex != hot_ || !sectionsClickable())
            return;
        QColor light = palette().color(QPalette::Highlight);
        light.setAlpha(48);
        painter->save();
        painter->setClipRect(rect, Qt::ReplaceClip);
        painter->fillRect(rect.adjusted(0, 0, -1, -1), light);
        painter->restore();
    }

private:
    void set_hot(int section)
    {
        if (section == hot_)
            return;
        const int old = hot_;
        hot_ = section;
        if (old >= 0)
            updateSection(old);
        if (section >= 0)
            updateSection(section);
    }

    int hot_ = -1;
};

constexpr int max_text_chars = 32;

} // namespace

TDBGrid::TDBGrid(QWidget* AParent)
    : QTableView(AParent),
      DataSource([this] { return data_source_; }, [this](TDataSource* const& s) { set_data_source(s); }),
      model_(new platform::grid_model(this))
{
    setHorizontalHeader(new title_header(this));
    setVerticalHeader(new indicator_header(this));
    setModel(model_);
    setItemDelegate(new platform::cell_delegate(this));

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab move from cell to cell; past the last cell, focus
    // goes on to the next control (see focusNextPrevChild).
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    auto* titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setSectionsClickable(true);
    // The titles keep the window's font, with no style, whatever is selected.
    titles->setHighlightSections(false);
    titles->setDefaultSectionSize(64);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Columns keep the width of their field; a wider table scrolls.
    titles->setStretchLastSection(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    auto* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setSectionsClickable(false);
    rows->setHighlightSections(false);
    fit_rows();
    adapt_palette();

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { model_->set_current_row(current.isValid() ? current.row() : -1); });
}

TDBGrid::~TDBGrid()
{
    if (data_source_)
        data_source_->remove_link(this);
}

void TDBGrid::fit_rows()
{
    const int h = fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(h);
    verticalHeader()->setDefaultSectionSize(h);
}

void TDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fit_rows();
        fit_columns();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        adapt_palette();
}

void TDBGrid::adapt_palette()
{
    // The selected row reads at 4.5:1 at least, and a selection in a grid
    // without the focus is a light grey, so that it looks different.
    QPalette p = palette();
    const QColor text = p.color(QPalette::Active, QPalette::HighlightedText);
    const QColor active = platform::readable_behind(p.color(QPalette::Active, QPalette::Highlight), text);
    const QColor base = p.color(QPalette::Active, QPalette::Base);
    const QColor ink = p.color(QPalette::Active, QPalette::Text);
    const QColor inactive = platform::readable_behind(QColor::fromRgbF(0.86f * base.redF(), 0.86f * base.greenF(), 0.86f * base.blueF()), ink);
    if (p.color(QPalette::Active, QPalette::Highlight) == active && p.color(QPalette::Inactive, QPalette::Highlight) == inactive
        && p.color(QPalette::Inactive, QPalette::HighlightedText) == ink)
        return;
    p.setColor(QPalette::Active, QPalette::Highlight, active);
    p.setColor(QPalette::Inactive, QPalette::Highlight, inactive);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, ink);
    setPalette(p);
}

int TDBGrid::text_margin() const
{
    // The item view's text starts this far inside the cell on either side.
    return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
}

int TDBGrid::column_width(int column) const
{
    const jet::column* f = model_->field(column);
    const QFontMetrics fm(font());
    const QString title = model_->headerData(column, Qt::Horizontal).toString();
    const int title_px = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(title)
        + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 4;
    if (!f)
        return std::max(horizontalHeader()->defaultSectionSize(), title_px);
    // The widest text of the type; for text its declared length, capped.
    auto chars = [&](int n) { return n * fm.horizontalAdvance(u'0'); };
    int px = 0;
    switch (f->type) {
    case jet::column_type::boolean: px = fm.horizontalAdvance(QStringLiteral("False")); break;
    case jet::column_type::byte: px = fm.horizontalAdvance(QStringLiteral("255")); break;
    case jet::column_type::integer: px = fm.horizontalAdvance(QStringLiteral("-32768")); break;
    case jet::column_type::long_integer: px = fm.horizontalAdvance(QStringLiteral("-2147483648")); break;
    case jet::column_type::complex: px = fm.horizontalAdvance(QStringLiteral("-2147483648")); break;
    case jet::column_type::big_int: px = fm.horizontalAdvance(QStringLiteral("-9223372036854775808")); break;
    case jet::column_type::currency: px = fm.horizontalAdvance(QStringLiteral("-922337203685477.5808")); break;
    // The longest shortest forms that read back: nine and seventeen digits.
    case jet::column_type::single_float: px = fm.horizontalAdvance(QStringLiteral("-1.17549435e-38")); break;
    case jet::column_type::double_float: px = fm.horizontalAdvance(QStringLiteral("-2.2250738585072014e-308")); break;
    case jet::column_type::date_time: px = fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000")); break;
    case jet::column_type::date_time_ext:
        px = fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.0000000"));
        break;
    case jet::column_type::replication_id:
        px = fm.horizontalAdvance(QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
        break;
    case jet::column_type::decimal: px = fm.horizontalAdvance(QString(f->precision + 2, u'0')); break;
    case jet::column_type::binary:
    case jet::column_type::unknown: px = chars(std::clamp(2 * f->size, 1, max_text_chars)); break;  // as hex
    case jet::column_type::ole: px = fm.horizontalAdvance(QStringLiteral("(BLOB)")); break;
    case jet::column_type::text: {
        const int per_char = jet::is_jet3(model_->snapshot().format) ? 1 : 2;
        px = chars(std::clamp(f->size / per_char, 1, max_text_chars));
        break;
    }
    case jet::column_type::memo: px = chars(max_text_chars); break;
    }
    return std::max(px + 2 * text_margin() + 2, title_px);
}

void TDBGrid::fit_columns()
{
    for (int c = 0; c < model_->columnCount(); ++c)
        setColumnWidth(c, column_width(c));
}

bool TDBGrid::CellElided(const QModelIndex& AIndex) const
{
    const QString text = AIndex.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    // A cell shows one line.
    if (text.contains(u'\n') || text.contains(u'\r'))
        return true;
    const int room = columnWidth(AIndex.column()) - (showGrid() ? 1 : 0) - 2 * text_margin();
    return fontMetrics().horizontalAdvance(text) > room;
}

bool TDBGrid::CellTextHidden(const QModelIndex& AIndex) const
{
    if (CellElided(AIndex))
        return true;
    if (AIndex.data(Qt::DisplayRole).toString().isEmpty())
        return false;
    const QRect cell = visualRect(AIndex);
    return cell.left() < 0 || cell.right() >= viewport()->width();
}

QString TDBGrid::SelectedRowsText() const
{
    // Fields holding a tab, a line break or a quote are quoted, as
    // spreadsheets write them.
    auto field = [](QString v) {
        if (!v.contains(u'\t') && !v.contains(u'\n') && !v.contains(u'\r') && !v.contains(u'"'))
            return v;
        v.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + v + u'"';
    };
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString out;
    for (const QModelIndex& r : rows) {
        QStringList cells;
        for (int c = 0; c < model_->columnCount(); ++c)
            cells << field(model_->index(r.row(), c).data(Qt::DisplayRole).toString());
        out += cells.join(u'\t') + u'\n';
    }
    return out;
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(!back);
        event->accept();
        return;
    }
    if (event == QKeySequence::Copy) {
        if (selectionModel()->hasSelection())
            QGuiApplication::clipboard()->setText(SelectedRowsText());
        event->accept();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    const bool along = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left || key == Qt::Key_Right
                       || (!ctrl && (key == Qt::Key_Home || key == Qt::Key_End));
    along_the_row_ = along;
    QTableView::keyPressEvent(event);
    along_the_row_ = false;
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (along_the_row_) {
        QTableView::scrollTo(index, hint);
        return;
    }
    QScrollBar* sideways = horizontalScrollBar();
    const int x = sideways->value();
    QTableView::scrollTo(index, hint);
    sideways->setValue(x);
}

bool TDBGrid::focusNextPrevChild(bool next)
{
    const QModelIndex at = currentIndex();
    const int last_row = model_->rowCount() - 1;
    const int last_column = model_->columnCount() - 1;
    const bool at_end = !at.isValid()
        || (next ? at.row() >= last_row && at.column() >= last_column : at.row() <= 0 && at.column() <= 0);
    if (at_end)
        return QWidget::focusNextPrevChild(next);
    return QTableView::focusNextPrevChild(next);
}

bool TDBGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        if (at.isValid() && CellTextHidden(at)) {
            QString text = at.data(Qt::DisplayRole).toString();
            if (text.size() > MaxTipChars)
                text = text.left(MaxTipChars) + QChar(0x2026);
            QToolTip::showText(help->globalPos(), TipMarkup(text, viewport(), help->globalPos()), viewport(),
                               visualRect(at));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool TDBGrid::event(QEvent* event)
{
    const bool done = QTableView::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        // The frame turns to the selection colour while the grid has the focus.
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    return done;
}

void TDBGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    update();
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    update();
}

void TDBGrid::SetDataSourceName(const QString& AName)
{
    data_source_name_ = AName;
    platform::request_component(this, AName, [this](QObject* found) {
        set_data_source(dynamic_cast<TDataSource*>(found));
    });
}

void TDBGrid::SetColumns(const QStringList& AFieldNames)
{
    model_->set_field_names(AFieldNames);
    fit_columns();
}

void TDBGrid::set_data_source(TDataSource* source)
{
    if (source == data_source_)
        return;
    if (data_source_)
        data_source_->remove_link(this);
    data_source_ = source;
    if (data_source_)
        data_source_->add_link(this);
    data_set_changed();
}

void TDBGrid::data_set_changed()
{
    TADOQuery* query = data_source_ ? data_source_->DataSet.get() : nullptr;
    // The state the query has now, not the one it had when this was queued:
    // the latest open or close always wins.
    model_->show(query ? query->Snapshot() : platform::dataset_snapshot{});
    fit_columns();
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, 0));
}

void TDBGrid::data_source_destroyed()
{
    data_source_ = nullptr;
    model_->show({});
}
