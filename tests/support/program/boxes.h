#pragma once

#include <QMessageBox>

#include <functional>

namespace test_support {

// Calls answer with the first modal message box that shows from now on,
// from within the box's own event loop; answer must close it. Polls, since
// the box opens only after the code under test has run for a while.
void when_box_shows(std::function<void(QMessageBox*)> answer);

} // namespace test_support
