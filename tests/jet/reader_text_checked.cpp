/*
 * Forwards to the checked variant of the padded decoder. Callers ask checked_decoder_runs() first,
 * since SSSE3 instructions fault on processors without them.
 */
#include "reader_text_checked.h"

#include "values/stored_text_simd.h"

std::size_t decode_jet4_text_padded_checked(jet::detail::reading::bytes text, char* out)
{
    return jet::detail::reading::simd::decode_jet4_padded<true>(text.data(), text.size(), out);
}

bool checked_decoder_runs() { return __builtin_cpu_supports("ssse3"); }
