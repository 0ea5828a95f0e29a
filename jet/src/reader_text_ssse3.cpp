// The text decoder with SSSE3's byte shuffle, built for that instruction set
// alone and called only where the processor has it.
#include "reader_text.h"

#if defined(JET_SSSE3_TEXT)
#include "reader_text_simd.h"

namespace jet::detail::reading {

std::size_t decode_jet4_text_padded_ssse3(bytes text, char* out)
{
    return simd::decode_jet4_padded<true>(text.data(), text.size(), out);
}

} // namespace jet::detail::reading
#endif
