#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace jet {

// What an OLE Object field holds once Access's wrapping is taken off.
enum class ole_kind {
    bitmap,    // a Paint picture: data is a .bmp file
    package,   // a file packaged whole: data is its bytes, name its file name
    link,      // a link to a file outside the database: name is its path, no data
    embedded,  // another class's native data (an OLE2 storage, say): data as stored
    raw,       // no OLE wrapping that this recognises: data is the field's bytes
};

std::string_view ole_kind_name(ole_kind k);

struct ole_content {
    ole_kind kind = ole_kind::raw;
    std::string class_name;  // UTF-8: "Paint.Picture", "Package", ...; empty for raw
    std::string name;        // UTF-8: package: its file name; link: the linked path
    // A view into the field's bytes, or into held when they had to be
    // gathered from the sectors of an OLE2 storage inside it.
    std::string_view data;
    std::shared_ptr<const std::string> held;
};

// Takes apart the wrapping Access puts around an OLE Object field: its own
// object header (class and display name), then the OLE1 object inside it,
// whose native data for the class Package is a package stream (a file name,
// then the file or a link to it). Native data that is an OLE2 storage is
// opened for its \1Ole10Native stream, which holds the OLE1 native data
// of a Paint picture or a package; other storages stay embedded. Field
// bytes are outside input: every length is checked, and what does not
// parse is raw, never an error.
ole_content unwrap_ole(std::string_view field);

} // namespace jet
