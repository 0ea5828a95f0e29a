/*
 * Checks platform::png_icon against a folder of plain coloured squares. init() makes a new
 * temporary folder with a red 16.png and a blue 32.png before each test and each data row, and
 * cleanup() deletes it. The colour in the middle of a drawn pixmap therefore tells which file it
 * came from. The tests add, replace or damage files before or after the icon is made, to show when
 * a file is read and what a bad one does.
 */
#include "TestMain.h"
#include "PngIcon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <memory>

namespace {

void write_square(const QString& path, int edge, Qt::GlobalColor colour)
{
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

// A null pixmap gives an invalid colour here, which equals none of the expected ones, so a failed
// drawing shows up as a failed comparison.
QColor middle(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestPngIcon : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sizes_come_from_the_file_names();
    void draws_from_the_next_larger_file_data();
    void draws_from_the_next_larger_file();
    void reads_a_file_only_when_drawn();
    void folder_without_sizes_gives_a_null_icon();
    void damaged_file_draws_nothing();

private:
    QString file(const QString& name) const { return dir_->filePath(name); }

    // Held by pointer so that init() can put a new folder in place; destroying the object removes
    // the folder with its files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPngIcon::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    write_square(file("16.png"), 16, Qt::red);
    write_square(file("32.png"), 32, Qt::blue);
}

void TestPngIcon::cleanup()
{
    dir_.reset();
}

void TestPngIcon::sizes_come_from_the_file_names()
{
    // Files not named by an edge are not sizes.
    write_square(file("large.png"), 48, Qt::green);
    // This name is a number without the png suffix, large.png the reverse. Neither 64 nor 48 may
    // turn up among the sizes.
    QFile note(file("64.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("not an image");
    note.close();

    const QIcon icon = platform::png_icon(dir_->path());
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
}

void TestPngIcon::draws_from_the_next_larger_file_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("drawn");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("a file's size") << QSize(16, 16) << QSize(16, 16) << QColor(Qt::red);
    QTest::newRow("the other file's size") << QSize(32, 32) << QSize(32, 32) << QColor(Qt::blue);
    QTest::newRow("below the smallest") << QSize(8, 8) << QSize(8, 8) << QColor(Qt::red);
    // No file has edge 24, so the next larger one, 32, is scaled down: blue at 24 by 24.
    QTest::newRow("between the files") << QSize(24, 24) << QSize(24, 24) << QColor(Qt::blue);
    QTest::newRow("above the largest, never scaled up") << QSize(100, 100) << QSize(32, 32) << QColor(Qt::blue);
    // The square has to fit into 64 by 20, so its edge is 20, and the next larger file is again
    // the blue 32.
    QTest::newRow("not square: fits the shorter side") << QSize(64, 20) << QSize(20, 20) << QColor(Qt::blue);
}

void TestPngIcon::draws_from_the_next_larger_file()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, drawn);
    QFETCH(QColor, colour);
    const QIcon icon = platform::png_icon(dir_->path());
    const QPixmap pixmap = icon.pixmap(asked);
    QCOMPARE(pixmap.size(), drawn);
    // actualSize has to agree with the pixmap, as layouts reserve room by it.
    QCOMPARE(icon.actualSize(asked), drawn);
    QCOMPARE(middle(pixmap), colour);
}

void TestPngIcon::reads_a_file_only_when_drawn()
{
    const QIcon icon = platform::png_icon(dir_->path());
    // Replaced after the icon was made: what is drawn is the new file.
    QVERIFY(QFile::remove(file("16.png")));
    // Red here would mean that the pixels were loaded when the icon was made.
    write_square(file("16.png"), 16, Qt::green);
    QCOMPARE(middle(icon.pixmap(QSize(16, 16))), QColor(Qt::green));
}

void TestPngIcon::folder_without_sizes_gives_a_null_icon()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QVERIFY(platform::png_icon(empty.path()).isNull());
    QVERIFY(platform::png_icon(dir_->filePath("missing")).isNull());
}

void TestPngIcon::damaged_file_draws_nothing()
{
    QFile damaged(file("32.png"));
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The PNG signature is kept, so the file starts like an image and fails in what comes after.
    damaged.write("\x89PNG\r\n\x1a\n broken");
    damaged.close();
    const QIcon icon = platform::png_icon(dir_->path());
    QVERIFY(icon.pixmap(QSize(32, 32)).isNull());
    // The intact file still draws.
    QCOMPARE(middle(icon.pixmap(QSize(16, 16))), QColor(Qt::red));
}

VORLANK_TEST_MAIN(TestPngIcon)
#include "test_png_icon.moc"
