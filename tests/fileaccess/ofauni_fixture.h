// What the tests of the UniFilesystem type share: the type registered once per process, the memory
// location registered for a test with a directory of its own, and the answers of records and of the
// uniform layer written as texts that compare.
#pragma once

#include "ofa_records.h"

#include "fileaccess/ofa_file.h"
#include "vbase/fileaccess/ofauni.h"
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/unilocation.h"
#include "vbase/unifiles/unimem.h"

#include <gtest/gtest.h>

#include <string>

namespace unifstest {

/// Registers type 2 the first time it is asked; the type stays for the process.
inline void RegisterType() {
    static const bool registered = (ofa_register_uni_filesystem(), true);
    (void)registered;
}

/// "mem" registered for the scope of a test, with a directory below "mem:/" that the test owns and
/// that is removed with everything in it at the end.
class MemDir {
public:
    explicit MemDir(const std::string& name) : id_(uni_register_memory_location()), path_("mem:/" + name) {
        RegisterType();
        uni_dir_remove(path_.c_str());
        EXPECT_EQ(uni_dir_create(path_.c_str()), 1) << path_;
    }
    ~MemDir() {
        uni_dir_remove(path_.c_str());
        unilocation::Unregister(id_);
    }
    MemDir(const MemDir&) = delete;
    MemDir& operator=(const MemDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    int id_;
    std::string path_;
};

/// Writes a file of the uniform layer anew.
inline void Write(const std::string& path, const std::string& content) {
    uniHandle* h = uni_open(path.c_str(), 1, 0);
    ASSERT_NE(h, nullptr) << path;
    EXPECT_EQ(uni_write(h, content.data(), int(content.size()), 0), 1);
    uni_close(h);
}

/// The whole content of a file of the uniform layer, or "<none>" when it does not open.
inline std::string Content(const std::string& path) {
    uniHandle* h = uni_open(path.c_str(), 0, 0);
    if (!h) return "<none>";
    std::string out;
    char buf[64];
    int n = 0;
    while (uni_read(h, buf, sizeof buf, &n) && n > 0)
        out.append(buf, size_t(n));
    uni_close(h);
    return out;
}

/// The whole content read through an open record, in reads of n bytes.
inline std::string Content(Ofa_file* f, int n = 7) {
    std::string out;
    std::string buf(size_t(n), '\0');
    int count = 0;
    while (ofa_read_file(f, n, &count, buf.data()) == 0)
        out.append(buf.data(), size_t(count));
    return out;
}

} // namespace unifstest
