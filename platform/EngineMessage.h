#pragma once

#include <jet/error.h>

#include <QString>

namespace platform {

// What a person reads for an engine failure: a sentence in the user's
// language saying what happened to which file, with the page and offset of
// damage as the engine gives them. Any thread.
QString engine_message(const jet::error& e);

} // namespace platform
