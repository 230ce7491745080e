// Helpers of the record-stream, listing and driver tests: a record owned by a scope, files written
// and read back with the C library, and listings as lists of full names.
#pragma once

#include "fileaccess/ofa_file.h"
#include "support/support.h"
#include "vbase/fileaccess/ofa_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ofatest {

/// A record freed (closed first) at the end of the scope, named with ofa_set_name when a name is
/// given.
struct Rec {
    Ofa_file* f = nullptr;
    explicit Rec(const std::string& name = {}) {
        EXPECT_EQ(ofa_alloc_orv_file(&f), 0);
        if (!name.empty()) {
            EXPECT_EQ(ofa_set_name(f, name.c_str()), 0) << name;
        }
    }
    ~Rec() {
        if (ofa_is_open(f)) ofa_close(f);
        ofa_free_orv_file(&f);
    }
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;
    operator Ofa_file*() const { return f; }
    std::string full() const {
        char buf[OFA_MAX_NAME];
        return ofa_get_full_name(f, buf) == 0 ? buf : "<none>";
    }
};

/// Writes a file with the C library.
inline void spit(const std::string& path, const std::string& content) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
}

/// The full names of a listing of the directory named by text (flags of ofa_scandir), or one entry
/// "<status N>" when it fails.
inline std::vector<std::string> listing(const std::string& dir, int flags,
                                        const Ofa_dir_filter* filter = nullptr) {
    Rec d(dir);
    int count = 0;
    Ofa_file** records = nullptr;
    int status = ofa_scandir_all(d, flags, filter, &count, &records);
    if (status != 0) return {"<status " + std::to_string(status) + ">"};
    std::vector<std::string> out;
    char buf[OFA_MAX_NAME];
    for (int i = 0; i < count; ++i)
        out.push_back(ofa_get_full_name(records[i], buf) == 0 ? buf : "<none>");
    return out;
}

} // namespace ofatest
