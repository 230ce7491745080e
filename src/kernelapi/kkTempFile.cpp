// Temporary files of the kernel's modules and the undo flag.
#include "vbase/kernelapi/kkTempFile.h"

#include "platform/fs.h"
#include "vbase/fileaccess/ofa_dir.h"
#include "vbase/kernelapi/KXException.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// This is the size of the buffer that tempDirectory passes to GetTempPathA, and the bound for
// names copied out by GetMostRecentVersion.
constexpr size_t kPathBuffer = 1024;
constexpr const char* kStem = "__ovktempfile__";
// It covers both plain and versioned names, such as __ovktempfile__3.neu and
// __ovktempfile__3.neu.2. At 21 characters it fits the 32-byte pattern rows of listFiles.
constexpr const char* kPattern = "__ovktempfile__*.neu*";
bool g_applyingDelta = false;

bool exists(const std::string& path) {
    vbp::FileStatus st;
    return vbp::StatFile(path.c_str(), st);
}

// The names this process generated: the sweep deletes only these (and their versions), so two
// processes sharing a directory never delete each other's files.
std::mutex& registryLock() {
    // The mutex is allocated once and never deleted, so it still exists when a kkTempFile with
    // static lifetime is destroyed at exit. The registry below follows the same rule.
    static auto* m = new std::mutex;
    return *m;
}
// Hold registryLock for every access to the set.
std::set<std::string>& registry() {
    static auto* r = new std::set<std::string>;
    return *r;
}

// The full names of the regular files of the directory that match the comma-separated patterns,
// every version of them, in the order of the listing flags.
std::vector<std::string> listFiles(const std::string& directory, const char* patternText, int flags) {
    std::vector<std::string> files;
    Ofa_file* dir = nullptr;
    // Remembers whether the directory record was allocated here; the current-directory record is
    // not freed by this function.
    bool made = false;
    if (directory.empty()) {
        dir = ofa_get_cur_dir();
    } else if (ofa_alloc_orv_file(&dir) == 0) {
        made = true;
        std::string text = directory;
        if (text.back() != '/') text += '/';
        ofa_set_name(dir, text.c_str());
    }
    if (!dir) return files;
    std::vector<std::array<char, 32>> patterns;
    std::string text = patternText;
    for (size_t start = 0; start <= text.size();) {
        size_t comma = text.find(',', start);
        std::string one = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty pieces are dropped, and so are pieces of 32 characters or more: the zero-filled
        // row must keep at least one byte for the terminator.
        if (!one.empty() && one.size() < 32) {
            std::array<char, 32> row{};
            std::memcpy(row.data(), one.data(), one.size());
            patterns.push_back(row);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Version mode 2 keeps every version.
    Ofa_dir_filter filter{reinterpret_cast<const char(*)[32]>(patterns.data()), nullptr, int(patterns.size()),
                          2, 0};
    int count = 0;
    Ofa_file** records = nullptr;
    int status = ofa_scandir_all(dir, flags | OFA_SCAN_OWN_RECORDS, &filter, &count, &records);
    // Released before the status is looked at, so the failure path frees it too.
    if (made) ofa_free_orv_file(&dir);
    if (status != 0) return files;
    std::vector<char> name(OFA_MAX_NAME);
    for (int i = 0; i < count; ++i) {
        if (ofa_get_obj_type(records[i]) != -5 && ofa_get_full_name(records[i], name.data()) == 0)
            files.emplace_back(name.data());
        // Each record is freed whether or not its name was kept; the array that held them follows
        // after the loop.
        ofa_free_orv_file(&records[i]);
    }
    std::free(records);
    return files;
}

std::string tempDirectory() {
    char buffer[kPathBuffer];
    return kkTempFile::GetTempPathA(buffer);
}

// "name.ext.N" gives "name.ext"; other names are returned unchanged.
std::string withoutVersion(const std::string& name) {
    // For "a.neu.3" the text after the last dot is all digits, so "a.neu" is returned. "a.neu"
    // stops at the letter n and "a." has nothing after its dot, so both stay whole.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return name;
    if (name.find_first_not_of("0123456789", dot + 1) != std::string::npos) return name;
    return name.substr(0, dot);
}

} // namespace

char* kkTempFile::GetTempPathA(char* result) {
    const std::string dir = vbp::TempDirectory({"TMP", "TEMP"}, vbp::TempDirRule::FirstExisting, kPathBuffer);
    // The copy includes the terminator and has no bound of its own, so result should have
    // kPathBuffer bytes, as in tempDirectory.
    std::memcpy(result, dir.c_str(), dir.size() + 1);
    return result;
}

char* kkTempFile::GenerateTempFileName(const char* extension, const char* directory) {
    std::string dir = directory ? directory : tempDirectory();
    // The separator is added again below, so "/tmp/" and "/tmp" give the same names.
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    std::string ext = extension ? extension : "";
    for (int i = 0; i <= 9998; ++i) {
        std::string name = dir + "/" + kStem + std::to_string(i) + "." + ext;
        // A number is also passed over when only version 1 of its name exists.
        if (exists(name) || exists(name + ".1")) continue;
        // The test above can be outdated by the time the file is made. Exclusive creation settles
        // it: if another process took the name in between, this fails and the next number is
        // tried. After 9999 failures the result is null.
        if (!vbp::CreateExclusive(name.c_str())) continue;
        char* copy = static_cast<char*>(std::malloc(name.size() + 1));
        if (!copy) {
            vbp::RemoveFile(name.c_str());
            return nullptr;
        }
        std::memcpy(copy, name.c_str(), name.size() + 1);
        // The object owns the returned string. A second call frees the earlier one, so callers
        // must neither free it nor keep it across calls. The earlier name stays registered for the
        // sweep.
        std::free(m_name);
        m_name = copy;
        std::lock_guard<std::mutex> lock(registryLock());
        registry().insert(name);
        return m_name;
    }
    return nullptr;
}

void kkTempFile::GetMostRecentVersion(char* result, char* directory) {
    std::vector<std::string> files = listFiles(directory ? directory : tempDirectory(), kPattern, 6 + 8);
    // With no match, or a name too long for the buffer, result is not written, so the caller
    // should initialise it.
    if (!files.empty() && files.back().size() < kPathBuffer) std::strcpy(result, files.back().c_str());
}

void kkTempFile::CopyFileToStream(const char* path, xrchandle<KCStream> stream) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(path ? std::fopen(path, "rb") : nullptr, &std::fclose);
    if (!file || stream.isNull()) ThrowKernelError(10010);
    std::vector<unsigned char> block(8192);
    // The loop refills block and then changes only the count, so it relies on this buffer object
    // reading the block's memory in place.
    xrchandle<KByteBuffer> view(new KByteBuffer(block.data(), 8192, 0));
    for (;;) {
        size_t n = std::fread(block.data(), 1, block.size(), file.get());
        if (n == 0) break;
        // The last block is usually short: a file of 10000 bytes is written as 8192 and then 1808.
        view->SetCount(static_cast<int>(n));
        if (!stream->Write(view)) ThrowKernelError(10010);
    }
    // A read of zero bytes means either the end of the file or an error, and only ferror tells
    // them apart. Blocks already written stay in the stream.
    if (std::ferror(file.get())) ThrowKernelError(10010);
}

kkTempFile::~kkTempFile() {
    if (!m_name) return;
    // An object that never generated a name skips the sweep. Otherwise it covers the temporary
    // directory and the whole process's registry, so files generated through other objects can be
    // removed as well.
    std::vector<std::string> files = listFiles(tempDirectory(), kPattern, 6);
    {
        // The directory is scanned before the lock is taken, so other threads wait only for the
        // look-ups and removals.
        std::lock_guard<std::mutex> lock(registryLock());
        for (const std::string& f : files)
            if (registry().count(f) || registry().count(withoutVersion(f))) vbp::RemoveFile(f.c_str());
    }
    std::free(m_name);
}

bool kkUndo::IsApplyingDelta() {
    return g_applyingDelta;
}

void kkUndo::SetApplyingDelta(bool applying) {
    g_applyingDelta = applying;
}
