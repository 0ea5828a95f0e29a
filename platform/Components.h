#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Windows and data modules are the roots of component trees; a component of
// one may name a component of another as "<root>.<component>", e.g. a grid
// in the window naming "DMMain.dsMSG". Such a name is resolved when the root
// it names exists: at once, or when that root is created. UI thread only.
namespace platform {

void register_root(QObject* root);
void unregister_root(QObject* root);

// The component of that qualified name among the live roots, or null.
QObject* find_component(const QString& qualified_name);

// Calls bind with the component now if it exists, otherwise once
// resolve_references() finds it. Nothing is called if requester is destroyed
// first. A later request from the same requester replaces the pending one.
void request_component(QObject* requester, const QString& qualified_name,
                       std::function<void(QObject*)> bind);

// Binds every pending request whose component now exists; the application
// calls it whenever it has created a window or module.
void resolve_references();

// Requests not bound yet, for diagnostics and tests.
int pending_references();

} // namespace platform
