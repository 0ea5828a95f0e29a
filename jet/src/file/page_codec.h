#pragma once

#include "jet/secret.h"
#include "values/bytes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace jet::detail::reading {

// Turns the pages after page 0 from how they are stored into how they are
// read: Jet's RC4 page encoding, or Office's encryption of ACE files. Each
// page is decoded on its own, as it is read, with a key made from the
// database key at 0x3E XOR the page number.
//
// One thread at a time: a codec keeps its cipher contexts. clone() gives
// another thread one of its own with the same keys, without deriving them
// again.
class page_codec {
public:
    virtual ~page_codec() = default;
    virtual void decode(std::uint32_t page, std::span<std::uint8_t> bytes) = 0;
    virtual std::unique_ptr<page_codec> clone() const = 0;
};

// Jet 3 and Jet 4: RC4 under the page's key.
std::unique_ptr<page_codec> make_jet_codec(std::uint32_t database_key);

// Why an ACE file's encryption could not be set up.
struct encryption_problem {
    enum class reason { damaged, unsupported, password_required, password_wrong } why;
    std::size_t offset = 0;  // in page 0, where damaged
    std::string what;
};

// ACE with a non-zero database key: reads the encryption information that
// starts at 0x299 of page 0 (already freed of its header obscuring), derives
// the keys from the password once and checks them against the verifier.
// Throws encryption_problem.
std::unique_ptr<page_codec> make_office_codec(bytes page0, std::uint32_t database_key,
                                              const secret_string& password);

} // namespace jet::detail::reading
