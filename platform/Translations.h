#pragma once

#include <QLocale>

namespace platform {

// Installs the toolkit's own translations (standard buttons, context menus)
// from the Qt installation and the program's from its resources, for that
// locale, in place of those installed before. A locale without a
// translation keeps the English texts. UI thread, before the windows are
// made.
void install_translations(const QLocale& locale = QLocale());

} // namespace platform
