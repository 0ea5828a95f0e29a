#pragma once

// The SSSE3 text decoder compiled into the test itself, with the
// undefined-behaviour sanitizer, so that the ordinary test build stops on
// what otherwise only the fuzzer's build would see.

#include "values/bytes.h"

#include <cstddef>

std::size_t decode_jet4_text_padded_checked(jet::detail::reading::bytes text, char* out);
// Whether this processor has SSSE3.
bool checked_decoder_runs();
