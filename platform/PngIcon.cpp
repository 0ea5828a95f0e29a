/*
 * Makes an icon that chooses one PNG file for each size asked for and decodes it on first use.
 * png_icon() lists the folder into a map from edge to path and hands it to the engine. After that,
 * paint() goes through pixmap(), which picks an edge with file_for() and gets the drawing from
 * image(), where decoded files are kept for the engine's lifetime. pixmap() works in device
 * pixels, and paint() converts from the painter's units. The icon's on or off state makes no
 * difference to the drawing.
 */
#include "PngIcon.h"

#include <QApplication>
#include <QDirIterator>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <map>
#include <utility>

namespace platform {

namespace {

class png_icon_engine : public QIconEngine {
public:
    explicit png_icon_engine(std::map<int, QString> files)
        : files_(std::move(files))
    {
    }

    // The copy takes the decoded images along; QImage shares its pixels between copies, so nothing
    // is decoded again.
    QIconEngine* clone() const override { return new png_icon_engine(*this); }
    QString key() const override { return QStringLiteral("png_icon_engine"); }
    bool isNull() override { return files_.empty(); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> out;
        for (const auto& [edge, file] : files_)
            out << QSize(edge, edge);
        return out;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        if (files_.empty() || size.isEmpty())
            return {};
        // Answers from the file's name without reading it, so it agrees with pixmap() when the
        // drawing is as large as its name says.
        return shown_at(QSize(file_for(size), file_for(size)), size);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        if (files_.empty() || size.isEmpty())
            return {};
        const QImage& drawn = image(file_for(size));
        // A file that could not be read leaves a null image, and the icon then draws nothing at
        // that size.
        if (drawn.isNull())
            return {};
        // With files of 32 and 64, a request for 48 scales the 64 down, while a request for 128
        // gets the 64 unchanged.
        QPixmap out = QPixmap::fromImage(drawn.size() == shown_at(drawn.size(), size)
                                             ? drawn
                                             : drawn.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The disabled and selected looks come from the widget style, which needs a QApplication;
        // under any other application object the normal drawing is returned.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            out = QApplication::style()->generatedIconPixmap(mode, out, &option);
        }
        return out;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // For a 16 by 16 rect on a screen of ratio 2, a pixmap of 32 is fetched and marked with
        // that ratio, so it covers 16 units at full sharpness. Without the mark it would be drawn
        // twice too large.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        if (pm.isNull())
            return;
        pm.setDevicePixelRatio(ratio);
        const QSize shown = pm.deviceIndependentSize().toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, rect), pm);
    }

private:
    // A drawing of this size, shown in room: scaled down to fit, never up.
    static QSize shown_at(const QSize& drawn, const QSize& room)
    {
        return drawn.width() > room.width() || drawn.height() > room.height() ? drawn.scaled(room, Qt::KeepAspectRatio)
                                                                              : drawn;
    }

    // The edge of the file to draw size from: the smallest that is not
    // smaller, else the largest.
    int file_for(const QSize& size) const
    {
        // With files 16, 32 and 48, a size of 20 by 24 takes 32 and a size of 64 takes 48. files_
        // must not be empty, as rbegin() would then have nothing to point at; the callers check
        // that first.
        const auto it = files_.lower_bound(std::max(size.width(), size.height()));
        return it != files_.end() ? it->first : files_.rbegin()->first;
    }

    // The entry is made before the file is read, so a failed read is remembered too and not tried
    // again at each paint. The reference stays good when other sizes are added, since a map does
    // not move its entries.
    const QImage& image(int edge)
    {
        auto [it, added] = decoded_.try_emplace(edge);
        if (added) {
            // Named as PNG, the reader neither guesses the format from the
            // content nor asks the plugins to.
            QImageReader reader(files_.at(edge), "png");
            reader.setAutoDetectImageFormat(false);
            it->second = reader.read();
        }
        return it->second;
    }

    std::map<int, QString> files_;
    std::map<int, QImage> decoded_;
};

} // namespace

QIcon png_icon(const QString& folder)
{
    std::map<int, QString> files;
    // No name filter: it would compile a regular expression at start-up.
    for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (!name.endsWith(QLatin1String(".png")))
            continue;
        bool number = false;
        // "32.png" gives 32; "logo.png" is no number, and "0.png" fails the test for a positive
        // edge. If two names give the same edge, as "32.png" and "032.png" do, the one listed
        // first is kept.
        const int edge = name.chopped(4).toInt(&number);
        if (number && edge > 0)
            files.emplace(edge, path);
    }
    if (files.empty())
        return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new png_icon_engine(std::move(files)));
}

} // namespace platform
