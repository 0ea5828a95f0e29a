// The text decoder with SSSE3's byte shuffle, built for that instruction set
// alone and called only where the processor has it.

#if defined(JET_SSSE3_TEXT)
#include "values/bytes.h"
#include "values/stored_text_simd.h"

namespace jet::detail::reading {

std::size_t decode_jet4_text_padded_ssse3(bytes text, char* out)
{
    return simd::decode_jet4_padded<true>(text.data(), text.size(), out);
}

std::size_t decode_jet4_texts_padded_ssse3(const text_span* texts, std::size_t count, char* out, std::uint32_t* ends,
                                           std::uint32_t base)
{
    return simd::decode_jet4_texts<true>(texts, count, out, ends, base);
}

} // namespace jet::detail::reading
#endif
