#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace jetdb {

// A new file built under a hidden name beside its final one and put in
// place only once whole, so that no one ever sees a part of it at the final
// name. Until then it is removed when this object goes, and also when the
// process is ended by SIGINT, SIGTERM or SIGHUP (which then end it as they
// would have); one such file at a time. Main thread, before any other
// thread starts.
class staged_file {
public:
    // Makes the hidden file with mode (the umask applies), never anything
    // wider even for a moment. Throws with a message naming final_name.
    staged_file(const std::filesystem::path& final_name, mode_t mode);
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    ~staged_file();

    const std::string& path() const { return path_; }

    // Writes the file to disk and gives it its final name, in one step that
    // never replaces what is there; with replace, it may take the place of a
    // regular file, and of nothing else. Whatever appeared at the final
    // name meanwhile is kept. Throws with a message naming final_name, the
    // file then still under its hidden name.
    void put_in_place(bool replace);

private:
    void place(bool replace);

    std::filesystem::path final_;
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

// The mode for a copy of what source holds: read and write for its owner,
// the one who could read source, and for the group and others only where
// source lets them read it.
mode_t mode_no_wider_than(const std::filesystem::path& source);

} // namespace jetdb
