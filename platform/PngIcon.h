#pragma once

#include <QIcon>
#include <QString>

namespace platform {

// An icon made of the square PNG files in folder, each named by its edge in
// pixels ("16.png", "32.png", ...). Nothing is read until a size is drawn,
// and then only that file, as PNG: neither an image format plugin nor an
// icon engine plugin is loaded for it. A size between the files is scaled
// down from the next larger one, never up. Null when the folder holds none.
QIcon png_icon(const QString& folder);

} // namespace platform
