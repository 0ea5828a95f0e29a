#include "TDBGrid.h"

#include "Components.h"

#include <QEvent>
#include <QHeaderView>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The indicator column: an empty vertical header that marks the current row
// with a small triangle.
class indicator_header : public QHeaderView {
public:
    explicit indicator_header(QWidget* parent)
        : QHeaderView(Qt::Vertical, parent)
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
class title_header : public QHeaderView {
public:
    explicit title_header(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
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

} // namespace

TDBGrid::TDBGrid(QWidget* AParent)
    : QTableView(AParent),
      DataSource([this] { return data_source_; }, [this](TDataSource* const& s) { set_data_source(s); }),
      model_(new platform::grid_model(this))
{
    setHorizontalHeader(new title_header(this));
    setVerticalHeader(new indicator_header(this));
    setModel(model_);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab move from cell to cell; past the last cell, focus
    // goes on to the next control.
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    auto* titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setSectionsClickable(true);
    titles->setHighlightSections(true);
    titles->setDefaultSectionSize(64);
    titles->setStretchLastSection(true);

    auto* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setSectionsClickable(false);
    rows->setHighlightSections(false);
    fit_rows();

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
    if (event->type() == QEvent::FontChange)
        fit_rows();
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
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, 0));
}

void TDBGrid::data_source_destroyed()
{
    data_source_ = nullptr;
    model_->show({});
}
