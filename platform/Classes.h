#pragma once

#include <QObject>

// The framework's root classes. Components are QObjects owned by their window
// or module through Qt's parent tree and found by their objectName.
using TObject = QObject;
using TComponent = QObject;
