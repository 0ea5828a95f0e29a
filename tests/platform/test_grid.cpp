/*
 * Exercises a TDBGrid that takes its rows from a Jet database through a TDataSource, a TADOQuery
 * and a TADOConnection, and checks both its model and its painted pixels. A test writes a table
 * T_MSG to t.mdb in a temporary current directory, gives the query its SQL and opens it; the rows
 * then reach the grid's model. Tests of painting, tooltips, scrolling or keys also show the grid
 * and wait until it is exposed before they grab images or send events. The fixture is rebuilt
 * around each test and each data row, so no table, selection or scroll position carries over.
 * Tooltips and the clipboard belong to the application instead, so several tests clear them first.
 */
#include "TestMain.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TDataSource.h"
#include "GridCells.h"
#include "UiThread.h"
#include "fixtures.h"

#include <jet/table_data.h>

#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QTimer>
#include <QToolTip>

#include <cmath>

#include <memory>
#include <thread>

// Lets addColumn and QFETCH carry a vector of column names as test data. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// The data source is a relative name, so it resolves to the file the tests write only while the
// current directory is the one set by init().
const QString target = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=t.mdb");

// Pixels of the text colour inside a section of the indicator column.
int marker_pixels(QHeaderView* header, const QImage& image, int row)
{
    // Pixels must match this colour exactly, so blended edge pixels of an antialiased shape are
    // not counted. Callers therefore ask for zero or more than zero, not for a certain number.
    const QColor ink = header->palette().color(QPalette::WindowText);
    const int top = header->sectionViewportPosition(row);
    int n = 0;
    // Two pixels are left out on each side, so that section borders are not taken for the marker.
    // Section positions are used directly as image coordinates, which agrees at a device pixel
    // ratio of 1.
    for (int y = top + 2; y < top + header->sectionSize(row) - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (QColor(image.pixel(x, y)) == ink)
                ++n;
    return n;
}

// WCAG 2.1 contrast of two colours.
double contrast_ratio(const QColor& a, const QColor& b)
{
    // Relative luminance: each sRGB channel is made linear, then weighted by how bright the eye
    // finds it. The weights add up to 1, so black gives 0 and white gives 1.
    auto lum = [](const QColor& c) {
        auto ch = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Writes T_MSG(id Long, msg <type>) with one row per value of msg.
// Large Numbers need an ACE file, which may be named .mdb as well.
jet::create_options options_for(jet::column_type type)
{
    jet::create_options o;
    // Types other than big_int keep the default format of create_options.
    if (type == jet::column_type::big_int)
        o.format = jet::file_format::ace16;
    return o;
}

// Row r of the table gets id r + 1, in the order of values. The size is handed on for whatever
// type msg has; columns_fit_their_fields passes 10 to get a short text field.
void write_msg_values(jet::column_type type, const std::vector<jet::cell>& values, std::uint16_t size = 255)
{
    jet::database_writer w("t.mdb", options_for(type));
    const auto table = w.add_table({"T_MSG", {{"id", jet::column_type::long_integer}, {"msg", type, size}}});
    std::int64_t id = 0;
    for (const auto& v : values) {
        // The id is raised before it is stored, so the first row has id 1. A std::monostate in
        // values writes a NULL.
        const jet::cell cells[] = {++id, v};
        w.add_row(table, cells);
    }
    w.finish();
}

// The tooltip's text as the user reads it, and the window that shows it.
QString tip_text()
{
    // The tooltip is set as HTML, so it is parsed back here. Text that merely looks like markup
    // survives this only if the grid escaped it, which is what the markup row of
    // tooltip_as_wide_as_its_text relies on.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    QString plain = shown.toPlainText();
    // The text sits in a table's one cell: the blocks around it are the
    // table's, not the text's.
    if (const auto* table = qobject_cast<QTextTable*>(shown.rootFrame()->childFrames().value(0))) {
        // Selects from the first to the last position of the cell, which leaves out the empty
        // blocks around the table. Without a table the plain text of the whole document is kept.
        QTextCursor c = table->cellAt(0, 0).firstCursorPosition();
        c.setPosition(table->cellAt(0, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        plain = c.selection().toPlainText();
    }
    // A line break inside a block can come out as U+2028; as a newline it compares equal to the
    // text that was stored.
    return plain.replace(QChar::LineSeparator, u'\n');
}

// Qt keeps the tooltip's window class private, so it is found by class name among the top-level
// widgets. A hidden one may linger after its tip has gone, hence the test for visibility. Returns
// null when no tip is shown.
QLabel* tip_label()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it. A slot
// ending in _data fills the table for the test of the same name, which then runs once per row with
// a fresh fixture each time.
class TestGrid : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void binds_columns_by_field_name_data();
    void binds_columns_by_field_name();
    void closed_query_shows_only_titles();
    void shows_values_as_text_data();
    void shows_values_as_text();
    void indicator_marks_the_current_row();
    void title_under_the_mouse_is_lit();
    void titles_look_the_same_with_a_row_selected();
    void follows_a_query_opened_on_another_thread();
    void large_table_comes_in_steps_before_later_work();
    void grid_forgets_a_destroyed_data_source();
    void columns_fit_their_fields_data();
    void columns_fit_their_fields();
    void wide_text_column_is_capped_and_scrolls();
    void tooltip_only_for_elided_cells_data();
    void tooltip_only_for_elided_cells();
    void tooltip_as_wide_as_its_text_data();
    void tooltip_as_wide_as_its_text();
    void null_looks_unlike_empty_text();
    void copy_gives_rows_as_tab_separated_text();
    void titles_sit_at_the_left();
    void moving_the_row_scrolls_up_and_down_only_data();
    void moving_the_row_scrolls_up_and_down_only();
    void number_that_does_not_fit_shows_hashes_data();
    void number_that_does_not_fit_shows_hashes();
    void focus_and_selection_can_be_seen();

private:
    void open(const std::vector<std::string>& columns, const QString& sql, int rows);

    // Holds t.mdb; deleting it removes the directory and the database with it.
    std::unique_ptr<QTemporaryDir> dir_;
    // The current directory before init(), which cleanup() goes back to.
    QString old_dir_;
    // Parent of the connection, the query and the data source. Resetting it destroys the three,
    // and the raw pointers below must not be used after that.
    std::unique_ptr<QObject> module_;
    TADOConnection* conn_ = nullptr;
    TADOQuery* query_ = nullptr;
    TDataSource* ds_ = nullptr;
    // Has no parent and is owned here. Declared last, so it would also be destroyed before the
    // objects it is bound to.
    std::unique_ptr<TDBGrid> grid_;
};

// A failed QVERIFY returns from the function at once, so the objects below are created only when
// the temporary directory is in place.
void TestGrid::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Must be read before the current directory changes, or cleanup() would have nowhere to return
    // to.
    old_dir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    module_ = std::make_unique<QObject>();
    conn_ = new TADOConnection(module_.get());
    query_ = new TADOQuery(module_.get());
    ds_ = new TDataSource(module_.get());
    query_->Connection = conn_;
    ds_->DataSet = query_;
    conn_->ConnectionString = target;
    grid_ = std::make_unique<TDBGrid>();
    // The three titles are set before any query is open; they stay the grid's own, whatever
    // columns a table turns out to have.
    grid_->SetColumns({"id", "num", "msg"});
    grid_->DataSource = ds_;
    // Narrow on purpose of the scrolling tests: id, num and a long msg column do not fit into 265
    // pixels. A test that needs other room resizes the grid itself.
    grid_->resize(265, 185);
}

// Takes things down in the reverse order of their use: the grid before its data source, and the
// current directory moved away before the temporary one is deleted, since some platforms refuse to
// delete a current directory. Resetting module_ a second time does nothing, so a test may have
// destroyed it already.
void TestGrid::cleanup()
{
    grid_.reset();
    module_.reset();
    QDir::setCurrent(old_dir_);
    dir_.reset();
}

// Writes a table with the given column names and opens the query on it. The cells follow a pattern
// that tests can compute: row r, column c holds r * 10 + c in a number column and "r<r>c<c>" in a
// text column, so a value tells where it came from.
void TestGrid::open(const std::vector<std::string>& columns, const QString& sql, int rows)
{
    test_support::write_table("t.mdb", "T_MSG", columns, rows);
    query_->SQL = QStringList{sql};
    query_->Open();
}

// expected: per grid column (id, num, msg), the column of the table that
// fills it, or -1 for empty.
void TestGrid::binds_columns_by_field_name_data()
{
    QTest::addColumn<std::vector<std::string>>("columns");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QList<int>>("expected");

    const QString all = "select * from T_MSG";
    QTest::newRow("the three") << std::vector<std::string>{"id", "num", "msg"} << all << QList<int>{0, 1, 2};
    // The grid's id is column 1 of this table, num is column 2 and msg is column 0, hence 1, 2, 0.
    // Binding by position would give 0, 1, 2 and fail.
    QTest::newRow("other order in the table") << std::vector<std::string>{"msg", "id", "num"} << all << QList<int>{1, 2, 0};
    QTest::newRow("extra columns not shown") << std::vector<std::string>{"id", "extra", "num", "msg", "text_more"} << all
                                             << QList<int>{0, 2, 3};
    QTest::newRow("msg missing") << std::vector<std::string>{"id", "num"} << all << QList<int>{0, 1, -1};
    QTest::newRow("none of them") << std::vector<std::string>{"a", "msg_b"} << all << QList<int>{-1, -1, -1};
    // Field names match without regard to case, while the titles keep the spelling given to
    // SetColumns.
    QTest::newRow("names in other case") << std::vector<std::string>{"ID", "Num", "MSG"} << all << QList<int>{0, 1, 2};
    // The expected 2 is msg's place in the table, not in the result, where it is the sole column.
    // The value pattern is made from the table's column, so that is the number to compare with.
    QTest::newRow("query selects one") << std::vector<std::string>{"id", "num", "msg"} << "select msg from T_MSG"
                                       << QList<int>{-1, -1, 2};
}

// Compares each cell with the value its source column must hold, so a wrong binding shows up as a
// wrong number and not just as a missing one.
void TestGrid::binds_columns_by_field_name()
{
    QFETCH(std::vector<std::string>, columns);
    QFETCH(QString, sql);
    QFETCH(QList<int>, expected);
    const int rows = 7;
    open(columns, sql, rows);

    auto* m = grid_->model();
    QCOMPARE(m->columnCount(), 3);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(m->headerData(c, Qt::Horizontal).toString(), (QStringList{"id", "num", "msg"})[c]);
    QCOMPARE(m->rowCount(), rows);
    const auto& data = *query_->Snapshot().data;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QString shown = m->index(r, c).data().toString();
            const int from = expected[c];
            if (from < 0) {
                // A grid column without a field gives an invalid QVariant, not an empty string.
                QVERIFY(!m->index(r, c).data().isValid());
                continue;
            }
            // The column type decides which of the two value patterns applies, as the writer chose
            // the types and the test data does not name them.
            const bool text = data.columns()[std::size_t(from)].type == jet::column_type::text;
            // For row 3 and table column 1 this is "r3c1" for text and "31" for a number.
            const QString want = text ? QStringLiteral("r%1c%2").arg(r).arg(from) : QString::number(r * 10 + from);
            QCOMPARE(shown, want);
        }
    }
    // One past the last row gives no value, and a cell has no child rows, as a flat table model
    // requires.
    QVERIFY(!m->index(rows, 0).data().isValid());
    QCOMPARE(m->rowCount(m->index(0, 0)), 0);
    QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));
}

// Follows the grid through no data, open, closed, open again and unbound. The three titles must
// outlast each of these, while the rows come and go.
void TestGrid::closed_query_shows_only_titles()
{
    auto* m = grid_->model();
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(m->columnCount(), 3);
    open({"id", "num", "msg"}, "select * from T_MSG", 4);
    QCOMPARE(m->rowCount(), 4);
    // Closes the connection, not the query: the grid has to hear of it through the query. Opening
    // the query afterwards is enough to get the rows back.
    conn_->Close();
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("msg"));
    query_->Open();
    QCOMPARE(m->rowCount(), 4);
    // The query is still open here, so the rows go because the binding is cut and not because the
    // data ended.
    grid_->DataSource = nullptr;
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(m->columnCount(), 3);
}

void TestGrid::shows_values_as_text_data()
{
    // The column type travels as an int and is cast back in the test, so the enum itself needs no
    // place in the test data.
    QTest::addColumn<int>("type");
    QTest::addColumn<jet::cell>("value");
    QTest::addColumn<QString>("shown");

    using t = jet::column_type;
    // The expected text is read as UTF-8 and copied into the test data during the call, so a
    // temporary string's c_str() may be passed, as the memo row does.
    auto row = [](const char* name, t type, jet::cell v, const char* shown) {
        QTest::newRow(name) << int(type) << v << QString::fromUtf8(shown);
    };
    row("long", t::long_integer, std::int64_t{-2147483647}, "-2147483647");
    row("integer", t::integer, std::int64_t{-32768}, "-32768");
    row("byte", t::byte, std::int64_t{255}, "255");
    row("boolean true", t::boolean, std::int64_t{1}, "True");
    row("boolean false", t::boolean, std::int64_t{0}, "False");
    // Currency is stored as a whole number of ten-thousandths: -123456789 / 10000 = -12345.6789.
    // Likewise 5 becomes 0.0005, with its leading zeros kept.
    row("currency", t::currency, std::int64_t{-123456789}, "-12345.6789");
    row("large number", t::big_int, std::int64_t{-9223372036854775807LL}, "-9223372036854775807");
    row("currency small", t::currency, std::int64_t{5}, "0.0005");
    row("double", t::double_float, 3.25, "3.25");
    row("single", t::single_float, 0.5, "0.5");
    row("date at midnight", t::date_time, 0.0, "1899-12-30 00:00:00");
    row("date and noon", t::date_time, 45000.5, "2023-03-15 12:00:00");
    // The whole part counts days from 1899-12-30 and the fraction is a time of day that runs
    // forward even for negative values. So -1.25 is one day back, 1899-12-29, plus a quarter of a
    // day, 06:00.
    row("date before 1899-12-30", t::date_time, -1.25, "1899-12-29 06:00:00");
    // The fraction is about 0.09 ms short of a full day. Rounded to milliseconds it is midnight,
    // and the carry has to move the date from 1899-12-31 to 1900-01-01.
    row("date rounding to next day", t::date_time, 1.999999999, "1900-01-01 00:00:00");
    // Here 0.0000001 of a day is missing, which is 8.64 ms, so the time stays on the same day at
    // 23:59:59.991. Milliseconds are shown when they are not zero.
    row("date with milliseconds", t::date_time, 1.9999999, "1899-12-31 23:59:59.991");
    // A day back, then almost a whole day forward: midnight of 1899-12-30.
    row("date before 1899-12-30 rounding to midnight", t::date_time, -1.999999997685, "1899-12-30 00:00:00");
    // This many days lies beyond the year 9999, so the plain number is shown in place of a date.
    row("date past the years Access knows", t::date_time, 3.0e6, "3e+06");
    row("double needing all its digits", t::double_float, 0.1 + 0.2, "0.30000000000000004");
    // As a double, 0.1f is 0.10000000149011612. A single is shown with the fewest digits that give
    // the same single back, hence 0.1.
    row("single shortest", t::single_float, double(0.1f), "0.1");
    // The first three groups are stored with the low byte first, so 00 01 02 03 reads 03020100;
    // the last eight bytes keep their order. The length is given because the string starts with a
    // zero byte, which would otherwise end it.
    row("guid", t::replication_id, std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16),
        "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    row("binary", t::binary, std::string("\x00\xff\x10", 3), "00FF10");
    row("ole object", t::ole, std::string("\x00\xff\x10", 3), "(BLOB)");
    row("decimal", t::decimal, std::string("-12"), "-12");
    row("text", t::text, std::string("中文 and ASCII"), "中文 and ASCII");
    // 300 characters is more than a text field's 255, so this needs the memo type.
    row("memo", t::memo, std::string(300, 'm'), std::string(300, 'm').c_str());
    // An empty expected text stands for NULL in this table; the test then also demands an invalid
    // QVariant.
    row("null text", t::text, std::monostate{}, "");
    row("null long", t::long_integer, std::monostate{}, "");
}

// Stores one value of the given type and reads it back through the query and the model, so both
// the file's encoding and the formatting are covered.
void TestGrid::shows_values_as_text()
{
    QFETCH(int, type);
    QFETCH(jet::cell, value);
    QFETCH(QString, shown);
    {
        // The writer lives in its own block, so it is gone before the query opens the file.
        jet::database_writer w("t.mdb", options_for(static_cast<jet::column_type>(type)));
        const auto table = w.add_table({"T_MSG", {{"id", jet::column_type::long_integer},
                                                  {"msg", static_cast<jet::column_type>(type), 255}}});
        const jet::cell cells[] = {std::int64_t{1}, value};
        w.add_row(table, cells);
        w.finish();
    }
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    auto* m = grid_->model();
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->index(0, 2).data().toString(), shown);
    // This holds because no row of the data has a text that is empty but not NULL;
    // null_looks_unlike_empty_text covers that difference.
    QCOMPARE(m->index(0, 2).data().isValid(), !shown.isEmpty());
    QVERIFY(!m->index(0, 1).data().isValid());  // num is not in this table
}

// Checks the narrow column at the left, which is the vertical header, by counting marker pixels in
// a row that is current and in one that is not, before and after a move.
void TestGrid::indicator_marks_the_current_row()
{
    open({"id", "num", "msg"}, "select * from T_MSG", 20);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    auto* header = grid_->verticalHeader();
    QVERIFY(header->isVisible());
    QVERIFY(header->width() >= 10 && header->width() <= 12);
    // Opening the query makes the first row current without a click or key.
    QCOMPARE(grid_->currentIndex().row(), 0);
    QCOMPARE(grid_->Model()->current_row(), 0);

    QImage before = header->grab().toImage();
    QVERIFY(marker_pixels(header, before, 0) > 0);
    QCOMPARE(marker_pixels(header, before, 3), 0);

    // Any column of the row will do as the current cell; the marker and the selection belong to
    // the whole row.
    grid_->setCurrentIndex(grid_->model()->index(3, 1));
    QCOMPARE(grid_->Model()->current_row(), 3);
    QImage after = header->grab().toImage();
    QCOMPARE(marker_pixels(header, after, 0), 0);
    QVERIFY(marker_pixels(header, after, 3) > 0);
    QVERIFY(grid_->selectionModel()->isRowSelected(3, {}));
    // Moving on drops the selection of row 0, so exactly one row stays selected.
    QCOMPARE(grid_->selectionModel()->selectedRows().size(), 1);

    // Rows keep one height whatever they hold: no measuring per row.
    QCOMPARE(header->sectionSize(0), header->sectionSize(19));
    QCOMPARE(header->sectionSize(0), header->defaultSectionSize());
}

// Which title sections look different in b than in a.
static QList<int> changed_sections(QHeaderView* header, const QImage& a, const QImage& b)
{
    // Both images must show the same header at the same size, not scrolled sideways, since section
    // positions are used as pixel columns. A section running past the right edge is compared up to
    // that edge.
    QList<int> out;
    for (int s = 0; s < header->count(); ++s) {
        const int left = header->sectionViewportPosition(s);
        bool differs = false;
        // The search in a section stops at the first pixel that differs, because its place and the
        // amount do not matter.
        for (int y = 0; y < a.height() && !differs; ++y)
            for (int x = left; x < left + header->sectionSize(s) && x < a.width() && !differs; ++x)
                differs = a.pixel(x, y) != b.pixel(x, y);
        if (differs)
            out << s;
    }
    return out;
}

// Sends hover events by hand, so the result does not depend on where the real mouse is. No query
// is open, as the titles do not need one.
void TestGrid::title_under_the_mouse_is_lit()
{
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    auto* titles = grid_->horizontalHeader();
    auto* area = titles->viewport();
    const QImage plain = titles->grab().toImage();

    auto hover = [&](QEvent::Type type, int section) {
        // A negative section means a point left of the header, for the event that leaves it.
        // Otherwise the point lies 5 pixels inside the section, halfway down.
        const QPoint at(section < 0 ? -5 : titles->sectionViewportPosition(section) + 5, titles->height() / 2);
        QHoverEvent e(type, at, area->mapToGlobal(at), QPoint(-1, -1));
        QApplication::sendEvent(area, &e);
    };
    hover(QEvent::HoverEnter, 1);
    const QImage on_num = titles->grab().toImage();
    QCOMPARE(changed_sections(titles, plain, on_num), QList<int>{1});

    hover(QEvent::HoverMove, 2);
    const QImage on_msg = titles->grab().toImage();
    // Compared with the plain image and not with the previous one, this also proves that section 1
    // has gone back to normal.
    QCOMPARE(changed_sections(titles, plain, on_msg), QList<int>{2});

    hover(QEvent::HoverLeave, -1);
    QCOMPARE(changed_sections(titles, plain, titles->grab().toImage()), QList<int>{});
}

void TestGrid::titles_look_the_same_with_a_row_selected()
{
    open({"id", "num", "msg"}, "select * from T_MSG", 5);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    auto* titles = grid_->horizontalHeader();
    // The plain image has to be taken without a selection, or both images would show the same
    // state and the comparison would prove nothing.
    grid_->clearSelection();
    QVERIFY(!grid_->selectionModel()->hasSelection());
    const QImage plain = titles->grab().toImage();

    // A selected row selects every column; the titles stay in the window's
    // font, with no style.
    grid_->selectRow(2);
    QVERIFY(grid_->selectionModel()->isRowSelected(2, {}));
    QCOMPARE(changed_sections(titles, plain, titles->grab().toImage()), QList<int>{});
    QCOMPARE(titles->font(), grid_->font());
    QVERIFY(!titles->font().bold());
}

// Proves that a query may be opened and closed on another thread while the grid's model changes on
// the UI thread, when that thread runs its event loop.
void TestGrid::follows_a_query_opened_on_another_thread()
{
    test_support::write_table("t.mdb", "T_MSG", {"id", "num", "msg"}, 5);
    query_->SQL = QStringList{"select * from T_MSG"};
    auto* m = grid_->model();

    std::thread opener([&] { query_->Open(); });
    opener.join();
    QVERIFY(query_->Active());
    // The worker has finished and the query is open, but this thread has handled no events since,
    // so the model must still be empty.
    QCOMPARE(m->rowCount(), 0);  // the grid changes only on this thread
    // Polls while running the event loop, which delivers the queued update.
    QTRY_COMPARE(m->rowCount(), 5);

    // Open, close and open again from a worker: whatever was queued, the
    // grid ends with the query's latest state.
    std::thread flip([&] {
        conn_->Close();
        query_->Open();
        conn_->Close();
    });
    flip.join();
    // The last state is closed, yet the old 5 rows remain until events are handled. One pass of
    // the event loop must then be enough, with no rows of the short-lived second opening left
    // over.
    QCOMPARE(m->rowCount(), 5);
    QCoreApplication::processEvents();
    QCOMPARE(m->rowCount(), 0);
    QVERIFY(!query_->Active());
}

// Covers the order of queued work: rows are added in steps so the window stays responsive, but a
// job posted after Open() must not see a half-filled grid.
void TestGrid::large_table_comes_in_steps_before_later_work()
{
    // A worker opens a table of more rows than a view takes at once, then
    // hands the UI thread a job: by the time the job runs, the grid has
    // every row, and the event loop has turned in between.
    const int rows = platform::grid_model::rows_first_step + platform::grid_model::rows_per_step + 3;
    test_support::write_table("t.mdb", "T_MSG", {"id", "num", "msg"}, rows);
    query_->SQL = QStringList{"select * from T_MSG"};
    auto* m = grid_->model();
    grid_->show();
    // Stays -1 until the job has run. The job writes to this local by reference, so the wait below
    // must come before the function returns.
    int rows_seen_by_job = -1;
    int turns = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++turns; });
    // An interval of 0 fires whenever the event loop comes round, so the number of ticks shows
    // whether events were handled between the steps.
    ticker.start(0);
    std::thread opener([&] {
        query_->Open();
        platform::post_to_ui([&] { rows_seen_by_job = m->rowCount(); });
    });
    opener.join();
    QTRY_VERIFY(rows_seen_by_job >= 0);
    QCOMPARE(rows_seen_by_job, rows);
    QCOMPARE(m->rowCount(), rows);
    QVERIFY(turns >= 2);
    // Column 0 of row r holds r * 10, so this checks that the last row has its own data and not
    // just that the count is right.
    QCOMPARE(m->data(m->index(rows - 1, 0)).toString(), QString::number((rows - 1) * 10));

    // Closed part way: the grid ends empty, and stays so.
    query_->Close();
    query_->Open();
    // Opened on the UI thread itself, the first step is there when Open() returns and the rest
    // waits for the event loop. That makes it possible to close part way.
    QCOMPARE(m->rowCount(), platform::grid_model::rows_first_step);
    query_->Close();
    QCOMPARE(m->rowCount(), 0);
    // Gives a step that is still queued the time to run. If closing did not cancel it, rows would
    // turn up here.
    QTest::qWait(50);
    QCOMPARE(m->rowCount(), 0);
}

// Destroys the data source, the query and the connection under a living grid. The grid must clear
// its pointer and its rows by itself; conn_, query_ and ds_ are no longer valid from the reset on.
void TestGrid::grid_forgets_a_destroyed_data_source()
{
    open({"id", "num", "msg"}, "select * from T_MSG", 3);
    QCOMPARE(grid_->model()->rowCount(), 3);
    module_.reset();
    QVERIFY(!grid_->DataSource.get());
    QCOMPARE(grid_->model()->rowCount(), 0);
}

// Each value is chosen to be about as long as its type can get when written out, so a column that
// shows it uncut fits shorter values too.
void TestGrid::columns_fit_their_fields_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<jet::cell>("value");

    using t = jet::column_type;
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be written directly as an int literal.
    QTest::newRow("long, lowest") << int(t::long_integer) << jet::cell{std::int64_t{-2147483647 - 1}};
    QTest::newRow("long, highest") << int(t::long_integer) << jet::cell{std::int64_t{2147483647}};
    QTest::newRow("integer") << int(t::integer) << jet::cell{std::int64_t{-32768}};
    QTest::newRow("byte") << int(t::byte) << jet::cell{std::int64_t{255}};
    QTest::newRow("boolean") << int(t::boolean) << jet::cell{std::int64_t{0}};
    QTest::newRow("currency") << int(t::currency) << jet::cell{std::int64_t{-9223372036854775807LL}};
    QTest::newRow("double") << int(t::double_float) << jet::cell{-1.2345678901234567e-300};
    QTest::newRow("date") << int(t::date_time) << jet::cell{2958465.99};
    QTest::newRow("large number, lowest") << int(t::big_int) << jet::cell{std::int64_t{-9223372036854775807LL - 1}};
    // Ten characters fill the text field completely, as the test declares msg with size 10.
    QTest::newRow("text of its length") << int(t::text) << jet::cell{std::string("0123456789")};
}

// Shows the longest value uncut, then replaces the table by one with a short value and expects the
// same column width. Together these prove that the width comes from the field and not from the
// rows.
void TestGrid::columns_fit_their_fields()
{
    QFETCH(int, type);
    QFETCH(jet::cell, value);
    // The id column holds the lowest 32-bit value too.
    jet::database_writer w("t.mdb", options_for(static_cast<jet::column_type>(type)));
    const auto table = w.add_table({"T_MSG", {{"id", jet::column_type::long_integer},
                                              {"msg", static_cast<jet::column_type>(type), 10}}});
    const jet::cell cells[] = {std::int64_t{-2147483647 - 1}, value};
    w.add_row(table, cells);
    w.finish();
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));

    const QModelIndex id = grid_->model()->index(0, 0);
    const QModelIndex msg = grid_->model()->index(0, 2);
    // An empty cell is never cut, so without this check a value that failed to arrive would pass
    // the two tests below.
    QVERIFY(!msg.data().toString().isEmpty());
    QVERIFY2(!grid_->CellElided(id), qPrintable(id.data().toString()));
    QVERIFY2(!grid_->CellElided(msg), qPrintable(msg.data().toString()));
    // The widths come from the fields: a row with a short value of the same
    // type gives the same width.
    const int width = grid_->columnWidth(2);
    // The query lets go of the old table before the file is deleted and written anew under the
    // same name.
    query_->Close();
    QVERIFY(QFile::remove("t.mdb"));
    // The short value must be of the kind the column stores: a string for text, a double for
    // double and date, a whole number for the others. The size is 10 again, because the width of a
    // text column depends on it.
    write_msg_values(static_cast<jet::column_type>(type),
                     {type == int(jet::column_type::text) ? jet::cell{std::string("x")}
                      : type == int(jet::column_type::double_float) || type == int(jet::column_type::date_time)
                          ? jet::cell{1.0}
                          : jet::cell{std::int64_t{1}}},
                     10);
    query_->Open();
    QCOMPARE(grid_->columnWidth(2), width);
}

// The field allows 255 characters but holds 5, so a wide column can come only from the field's
// size. It must be wider than id and still well short of what 255 characters would take.
void TestGrid::wide_text_column_is_capped_and_scrolls()
{
    write_msg_values(jet::column_type::text, {jet::cell{std::string("short")}}, 255);
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    const int msg = grid_->columnWidth(2);
    QVERIFY2(msg > grid_->columnWidth(0), qPrintable(QString::number(msg)));
    // The limit is a quarter of the width of 255 zeros: with zeros 8 pixels wide, 255 * 8 / 4 =
    // 510 pixels.
    QVERIFY2(msg < 255 * grid_->fontMetrics().horizontalAdvance(u'0') / 4, qPrintable(QString::number(msg)));
    // A stretched last section would take its width from the window and not from the field.
    QVERIFY(!grid_->horizontalHeader()->stretchLastSection());
    // id, num and msg together are wider than the grid.
    QVERIFY(grid_->horizontalHeader()->length() > grid_->viewport()->width());
    // The scroll bar may appear only after the layout has been redone, so this is polled.
    QTRY_VERIFY(grid_->horizontalScrollBar()->isVisible());
}

void TestGrid::tooltip_only_for_elided_cells_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tip");
    QTest::addColumn<int>("grid_width");

    // Eight characters 1500 times make 12000 characters, or 33000 bytes in UTF-8.
    const QString many = QString::fromUtf8("数据库连接失败 ").repeated(1500);
    QTest::newRow("fits") << int(jet::column_type::text) << "hello" << false << 520;
    // 40 words of 5 characters, less the last space, make 199 characters, which still fits a text
    // field of 255.
    QTest::newRow("too long") << int(jet::column_type::text) << QString("word ").repeated(40).trimmed() << true << 520;
    QTest::newRow("memo of many kilobytes") << int(jet::column_type::memo) << many << true << 520;
    QTest::newRow("two lines") << int(jet::column_type::memo) << "one\ntwo" << true << 520;
    // The same text as in the first row and a column of the same kind; just the grid is narrower.
    // What counts is the part the user can see, not the column's width alone.
    QTest::newRow("cut by the grid's edge") << int(jet::column_type::text) << "hello" << true << 200;
}

void TestGrid::tooltip_only_for_elided_cells()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, tip);
    QFETCH(int, grid_width);
    grid_->resize(grid_width, 185);
    write_msg_values(static_cast<jet::column_type>(type), {jet::cell{text.toStdString()}});
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    // The tooltip is shared by the whole application, so one left from an earlier row of the data
    // could be taken for this test's own.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    const QModelIndex cell = grid_->model()->index(0, 2);
    const QRect rect = grid_->visualRect(cell);
    // The middle of a cell that runs past the right edge can lie outside the viewport, so the
    // point is held 3 pixels inside it.
    const QPoint at(std::min(rect.center().x(), grid_->viewport()->width() - 3), rect.center().y());
    QHelpEvent hover(QEvent::ToolTip, at, grid_->viewport()->mapToGlobal(at));
    // Sent directly, the event takes effect at once, without the delay of a real hover.
    QApplication::sendEvent(grid_->viewport(), &hover);
    QCOMPARE(QToolTip::isVisible(), tip);
    QCOMPARE(grid_->CellTextHidden(cell), tip);
    if (!tip)
        return;
    const QString plain = tip_text();
    if (text.size() <= TDBGrid::MaxTipChars) {
        QCOMPARE(plain, text);
    } else {
        // A text above the limit is cut to MaxTipChars characters and gets one ellipsis, U+2026,
        // which is the extra 1.
        QCOMPARE(plain.size(), TDBGrid::MaxTipChars + 1);
        QVERIFY(text.startsWith(plain.left(TDBGrid::MaxTipChars)));
        QCOMPARE(plain.back(), QChar(0x2026));
    }

    // Moving onto a cell that fits takes the tooltip away.
    const QPoint on_id = grid_->visualRect(grid_->model()->index(0, 0)).center();
    QHelpEvent away(QEvent::ToolTip, on_id, grid_->viewport()->mapToGlobal(on_id));
    QApplication::sendEvent(grid_->viewport(), &away);
    // Qt takes a tooltip away after a short delay, so this is polled.
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestGrid::tooltip_as_wide_as_its_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");  // at the screen's width

    QTest::newRow("a few words") << "Hello from Access 2003" << false;
    QTest::newRow("Chinese") << QString::fromUtf8("查询完成，共找到 3 条记录") << false;
    // Tags and entities must show up as typed. If they were read as HTML, the text would come back
    // without them.
    QTest::newRow("what looks like markup") << "<b>not bold</b> &amp; <br> no break" << false;
    QTest::newRow("two lines") << "the first line of two\nthe second" << false;
    // 400 words make 1999 characters on a single line, taken to be wider than any screen the test
    // runs on.
    QTest::newRow("wider than the screen") << QString("word ").repeated(400).trimmed() << true;
}

// Compares the tip's size with that of the text laid out without wrapping. A tip that is too
// narrow, too wide or needlessly wrapped fails, and so does one wider than the screen.
void TestGrid::tooltip_as_wide_as_its_text()
{
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    write_msg_values(jet::column_type::memo, {jet::cell{text.toStdString()}});
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    // 40 pixels hide part of each of the texts, the short ones too, so a tip is due in each case.
    grid_->setColumnWidth(2, 40);
    const QModelIndex cell = grid_->model()->index(0, 2);
    QVERIFY(grid_->CellTextHidden(cell));
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    const QPoint at = grid_->visualRect(cell).center();
    QHelpEvent hover(QEvent::ToolTip, at, grid_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid_->viewport(), &hover);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(tip_text(), text);
    QLabel* tip = tip_label();
    QVERIFY(tip);
    const QFontMetrics fm(tip->font());
    const int screen = grid_->screen()->availableGeometry().width();
    QVERIFY2(tip->width() <= screen, qPrintable(QString("%1 px on a screen of %2").arg(tip->width()).arg(screen)));
    // The height of the text's own lines, none wrapped, in the tip's font
    // (and the fonts that stand in for it, such as a Chinese one).
    QTextDocument unwrapped;
    // The same font and no margin make this height comparable with the tip's contents rectangle,
    // which leaves out the frame.
    unwrapped.setDefaultFont(tip->font());
    unwrapped.setDocumentMargin(0);
    QTextOption no_wrap;
    no_wrap.setWrapMode(QTextOption::NoWrap);
    unwrapped.setDefaultTextOption(no_wrap);
    unwrapped.setPlainText(text);
    const int own_lines = static_cast<int>(std::ceil(unwrapped.size().height()));
    const int inner = tip->contentsRect().height();
    if (wraps) {
        // As wide as the screen lets it be, then wrapped.
        QVERIFY2(tip->width() > screen * 9 / 10, qPrintable(QString("%1 px of %2").arg(tip->width()).arg(screen)));
        // The text of this case has no line break, so own_lines is the height of one line and the
        // tip must be more than two lines high.
        QVERIFY(inner > 2 * own_lines);
        return;
    }
    // The tip has to hold the longest of the text's own lines; with two lines the shorter one does
    // not count.
    int widest = 0;
    for (const QString& l : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(l));
    QVERIFY2(tip->contentsRect().width() >= widest,
             qPrintable(QString("%1 px for a text of %2 px").arg(tip->contentsRect().width()).arg(widest)));
    // The room beside the text, frame included, must stay below four average characters.
    QVERIFY2(tip->width() < widest + 4 * fm.averageCharWidth(),
             qPrintable(QString("%1 px for a text of %2 px").arg(tip->width()).arg(widest)));
    // No line wrapped: a wrapped one would add a line's height.
    QVERIFY2(inner < own_lines + fm.lineSpacing() / 2,
             qPrintable(QString("%1 px high for lines of %2 px").arg(inner).arg(own_lines)));
}

// Row 0 is current after opening and so painted as selected; its "x" just keeps the highlight away
// from the NULL in row 1 and the empty texts in rows 2 and 3, which are compared.
void TestGrid::null_looks_unlike_empty_text()
{
    write_msg_values(jet::column_type::text, {jet::cell{std::string("x")}, jet::cell{std::monostate{}},
                                              jet::cell{std::string()}, jet::cell{std::string()}});
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    auto* m = grid_->model();
    QVERIFY(!m->index(1, 2).data().isValid());
    // An invalid value would also turn into an empty string here, so null_role below is what tells
    // the two apart.
    QCOMPARE(m->index(2, 2).data().toString(), QString());
    // The role has three answers: true for NULL, false for a value, even an empty one, and invalid
    // for a column without a field.
    QCOMPARE(m->index(1, 2).data(platform::grid_model::null_role).toBool(), true);
    QCOMPARE(m->index(2, 2).data(platform::grid_model::null_role).toBool(), false);
    QVERIFY(!m->index(1, 1).data(platform::grid_model::null_role).isValid());  // num is not bound

    const QImage shot = grid_->viewport()->grab().toImage();
    // The cells are cut out of one picture of the viewport, so they show the same moment.
    auto cell_image = [&](int row) { return shot.copy(grid_->visualRect(m->index(row, 2))); };
    QCOMPARE(cell_image(2), cell_image(3));  // two empty texts look alike
    QVERIFY(cell_image(1) != cell_image(2));  // NULL does not
}

void TestGrid::copy_gives_rows_as_tab_separated_text()
{
    test_support::write_msg_table("t.mdb", test_support::sample_rows());
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    const auto rows = test_support::sample_rows();
    // Text left on the clipboard could otherwise pass for a successful copy.
    QGuiApplication::clipboard()->clear();

    grid_->setCurrentIndex(grid_->model()->index(1, 2));
    QTest::keySequence(grid_.get(), QKeySequence::Copy);
    // The current cell is in msg, yet the whole row is copied, in the order of the grid's columns
    // and with a newline at the end.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("%1\t%2\t%3\n").arg(rows[1].id).arg(rows[1].num).arg(QString::fromStdString(rows[1].msg)));

    // A quote makes the field quoted, its quotes doubled.
    grid_->setCurrentIndex(grid_->model()->index(4, 0));
    QTest::keySequence(grid_.get(), QKeySequence::Copy);
    // The closing three quotes are the doubled quote of the text followed by the one that ends the
    // field. The numbers 5 and 42 need no quoting.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromUtf8("5\t42\t\"mixed 混合 text; with = and \"\"quotes\"\"\"\n"));
}

// Checks the palette first, then the painted pixels in an active and an inactive window. The
// second window exists to take the activation away from the grid.
void TestGrid::focus_and_selection_can_be_seen()
{
    test_support::write_msg_table("t.mdb", test_support::sample_rows());
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    QWidget other;
    other.resize(50, 50);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));

    const QPalette p = grid_->palette();
    const QColor active = p.color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = p.color(QPalette::Inactive, QPalette::Highlight);
    // 4.5 is the least contrast WCAG asks for between normal text and its background at level AA.
    QVERIFY2(contrast_ratio(active, p.color(QPalette::Active, QPalette::HighlightedText)) >= 4.5, qPrintable(active.name()));
    QVERIFY2(contrast_ratio(inactive, p.color(QPalette::Inactive, QPalette::HighlightedText)) >= 4.5,
             qPrintable(inactive.name()));
    QVERIFY(active != inactive);

    // The selected row is painted in those colours, as the window is
    // active or not; and the frame shows the focus.
    const QRect row = grid_->visualRect(grid_->model()->index(0, 1));
    // A point near the corner of a num cell, away from the text, so the pixel read there is the
    // background.
    const QPoint blank(row.left() + 3, row.top() + 2);
    grid_->activateWindow();
    grid_->setFocus();
    // The window system may grant activation and focus later, so both this and their loss are
    // polled before a picture is taken.
    QTRY_VERIFY(grid_->hasFocus());
    const QImage focused = grid_->grab().toImage();
    QCOMPARE(grid_->viewport()->grab().toImage().pixelColor(blank).rgb(), active.rgb());

    other.show();
    other.activateWindow();
    QTRY_VERIFY(!grid_->isActiveWindow());
    QCOMPARE(grid_->viewport()->grab().toImage().pixelColor(blank).rgb(), inactive.rgb());
    const QImage unfocused = grid_->grab().toImage();
    // Pixel (0, 0) of the whole widget belongs to its frame, so a difference there means that the
    // frame shows the focus.
    QVERIFY(focused.pixelColor(0, 0) != unfocused.pixelColor(0, 0));
}

// Looks for the title's first dark pixel in the wide msg section. A centred title would begin far
// from the left edge.
void TestGrid::titles_sit_at_the_left()
{
    write_msg_values(jet::column_type::text, {jet::cell{std::string("short")}}, 255);
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    QHeaderView* titles = grid_->horizontalHeader();
    // Brings the start of the msg section into view; the scroll bar limits the value to its
    // maximum.
    grid_->horizontalScrollBar()->setValue(titles->sectionPosition(2));
    QCoreApplication::processEvents();
    const QImage image = titles->viewport()->grab().toImage();
    // The first dark pixel of the msg title, from the section's left edge.
    const int left = titles->sectionViewportPosition(2);
    const QColor back = titles->palette().color(QPalette::Button);
    int first = -1;
    // Goes column by column from the left, so the first hit is the leftmost ink. Two pixels at
    // each side are skipped to miss the section's borders.
    for (int x = left + 2; x < std::min(image.width(), left + titles->sectionSize(2)) - 2 && first < 0; ++x)
        for (int y = 3; y < image.height() - 3; ++y)
            if (QColor(image.pixel(x, y)).lightness() < back.lightness() - 100) {
                first = x - left;
                break;
            }
    QVERIFY(first >= 0);
    QVERIFY2(first < 12, qPrintable(QStringLiteral("the title starts %1 px into a section of %2").arg(first).arg(titles->sectionSize(2))));
}

void TestGrid::moving_the_row_scrolls_up_and_down_only_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click on a partly visible cell") << "click";
    QTest::newRow("click on a cell cut at the left") << "click left";
    QTest::newRow("Ctrl+End") << "ctrl+end";
    QTest::newRow("Down") << "down";
    QTest::newRow("Page Down") << "pagedown";
}

// Moves the current row by mouse or keyboard while the msg column is cut off at the right.
// Bringing a cell into view would normally scroll sideways too; here the horizontal position has
// to stay.
void TestGrid::moving_the_row_scrolls_up_and_down_only()
{
    QFETCH(QString, how);
    open({"id", "num", "msg"}, "select * from T_MSG", 60);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    grid_->setFocus();
    QScrollBar* sideways = grid_->horizontalScrollBar();
    // Without room to scroll sideways the final check would pass whatever the grid did.
    QVERIFY(sideways->maximum() > 0);
    QCOMPARE(sideways->value(), 0);
    // The msg column runs past the right edge.
    const QRect msg = grid_->visualRect(grid_->model()->index(3, 2));
    QVERIFY(msg.right() >= grid_->viewport()->width());
    if (how == "click") {
        // A hand that clicks moves a pixel between press and release.
        const QPoint at(grid_->viewport()->width() - 3, msg.center().y());
        QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, at + QPoint(1, 0), grid_->viewport()->mapToGlobal(at + QPoint(1, 0)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid_->viewport(), &move);
        QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, at + QPoint(1, 0));
        // Gives a scroll started by a timer the time to happen before the position is checked.
        QTest::qWait(100);
        QCOMPARE(grid_->currentIndex().row(), 3);
    } else if (how == "click left") {
        sideways->setValue(sideways->maximum());
        // This case starts from the far right, so it compares with this position and returns
        // before the check for 0 at the end.
        const int scrolled = sideways->value();
        const QRect num = grid_->visualRect(grid_->model()->index(5, 1));
        // Makes sure that a cell really is cut at the left, either num or id.
        QVERIFY(num.left() < 0 || grid_->visualRect(grid_->model()->index(5, 0)).left() < 0);
        // The point is 2 pixels inside the part of the num cell that can be seen, even when the
        // cell begins left of the viewport.
        const QPoint at(std::max(num.left(), 0) + 2, num.center().y());
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(100);
        QCOMPARE(grid_->currentIndex().row(), 5);
        QCOMPARE(sideways->value(), scrolled);
        return;
    } else if (how == "ctrl+end") {
        QTest::keyClick(grid_.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid_->currentIndex().row(), 59);
        QCOMPARE(grid_->verticalScrollBar()->value(), grid_->verticalScrollBar()->maximum());
    } else if (how == "down") {
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(grid_.get(), Qt::Key_Down);
        // 20 presses from row 0 lead to row 20, further down than the grid's height shows, so it
        // must have scrolled vertically.
        QCOMPARE(grid_->currentIndex().row(), 20);
        QVERIFY(grid_->verticalScrollBar()->value() > 0);
    } else {
        QTest::keyClick(grid_.get(), Qt::Key_PageDown);
        QVERIFY(grid_->currentIndex().row() > 3);
    }
    QCOMPARE(sideways->value(), 0);
}

void TestGrid::number_that_does_not_fit_shows_hashes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<int>("room_chars");  // in widths of '#'
    QTest::addColumn<QString>("shown");

    QTest::newRow("number that fits") << "1740389257" << true << 12 << "1740389257";
    // Ten digits do not fit, so the cell is filled with as many # as there is room for: six.
    QTest::newRow("number cut") << "1740389257" << true << 6 << "######";
    QTest::newRow("negative number cut") << "-42" << true << 1 << "#";
    // A cut number could be misread as another number, while a cut text is plainly cut, so
    // cell_text returns the text whole.
    QTest::newRow("text cut stays text") << "hello world" << false << 4 << "hello world";
    QTest::newRow("no room at all") << "7" << true << 0 << "";
}

// Tests cell_text alone with the data of each row, then the same rule in a grid with one fixed
// number.
void TestGrid::number_that_does_not_fit_shows_hashes()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(int, room_chars);
    QFETCH(QString, shown);
    const QFontMetrics fm(grid_->font());
    // Digits are no wider than # in the fonts we use; room counts in #.
    const int room = room_chars * fm.horizontalAdvance(u'#') + fm.horizontalAdvance(u'#') / 2;
    // The extra half # keeps rounding out of the result: with a # 8 pixels wide and room_chars 6,
    // the room is 6 * 8 + 4 = 52 pixels, which holds six of them (48) but not seven (56).
    QCOMPARE(platform::cell_text(text, number, fm, room), shown);

    // In the grid: a number column too narrow for its value shows it on
    // hover.
    write_msg_values(jet::column_type::long_integer, {jet::cell{std::int64_t{1740389257}}});
    query_->SQL = QStringList{"select * from T_MSG"};
    query_->Open();
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    grid_->setColumnWidth(2, grid_->horizontalHeader()->minimumSectionSize());
    const QModelIndex cell = grid_->model()->index(0, 2);
    // The model still gives the number itself; the hashes belong to the painting, so copying and
    // the tooltip keep the value.
    QCOMPARE(cell.data().toString(), QStringLiteral("1740389257"));
    QVERIFY(grid_->CellTextHidden(cell));
    const QPoint at = grid_->visualRect(cell).center();
    QHelpEvent hover(QEvent::ToolTip, at, grid_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid_->viewport(), &hover);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(tip_text(), QStringLiteral("1740389257"));
}

// The include after it is needed because the class with Q_OBJECT is defined in a .cpp, so its
// generated code has to be compiled along with it.
VORLANK_TEST_MAIN(TestGrid)
#include "test_grid.moc"
