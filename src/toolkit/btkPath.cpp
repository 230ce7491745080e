// Paths, their file information, lists of paths, and the string operations that paths use.
#include "vbase/toolkit/btkPath.h"

#include "toolkit/btkPathSplit.h"

#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/btkStrBuf.h"

#include "platform/error.h"
#include "platform/fs.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Error code of a path that names a drive or a share, which this system cannot reach.
constexpr uint32_t kPathNotFound = 3;

inline int CharLen(const char* p) {
    int n = btkMBStrFunc::Get()->CharLength(p);
    return n < 1 ? 1 : n;
}

// Byte offset of the last single-byte character c at a character boundary, or -1.
long LastChar(const char* s, char c) {
    long last = -1;
    for (const char* p = s; *p; p += CharLen(p))
        if (*p == c && CharLen(p) == 1) last = long(p - s);
    return last;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A drive's text, such as "C:".
bool IsDriveText(std::string_view s) {
    return s.size() == 2 && IsAsciiLetter(s[0]) && s[1] == ':';
}

// Both separators of path text; stored paths use the backslash.
constexpr std::string_view kSeparators = "\\/";

// The POSIX path of a path text; false (not found) for a drive or a share.
bool PosixPath(const btkString& text, std::string& out) {
    const char* s = text.Text();
    if ((IsAsciiLetter(s[0]) && s[1] == ':') || (s[0] == '\\' && s[1] == '\\')) {
        vbp::SetLastError(kPathNotFound);
        return false;
    }
    out.clear();
    for (const char* p = s; *p;) {
        int n = CharLen(p);
        if (n == 1 && *p == '\\')
            out += '/';
        else
            out.append(p, size_t(n));
        p += n;
    }
    if (out.empty()) {
        vbp::SetLastError(kPathNotFound);
        return false;
    }
    return true;
}

// Makes a fresh file name in the POSIX directory: the file is created exclusively and removed again.
bool FreshName(const std::string& dir, const char* prefix, btkString& name) {
    std::string made;
    if (!vbp::CreateTempFile(dir.c_str(), prefix, made)) return false;
    vbp::RemoveFile(made.c_str());
    name = made.c_str();
    return true;
}

} // namespace

// --- btkString operations by value -----------------------------------------------------------------

btkString btkString::GetSub(int first, int last) const {
    btkString r;
    SubString(r, first, last);
    return r;
}

btkString btkString::GetUpper() const {
    btkString r;
    ToUpper(r);
    return r;
}

// --- btkPath ---------------------------------------------------------------------------------------

btkPath::btkPath() : path_("") {}

btkPath::btkPath(const char* text) : path_(text ? text : "") {
    Normalize();
}

btkPath::btkPath(const btkString& text) : path_(text.Text()) {
    Normalize();
}

btkPath::btkPath(const btkPath& other) : btkObject(), path_(other.path_) {}

btkPath& btkPath::operator=(const btkPath& other) {
    path_ = other.path_;
    return *this;
}

btkPath::~btkPath() = default;

bool btkPath::IsBareDrive() const {
    return IsDriveText(path_.Text());
}

void btkPath::Normalize() {
    const char* s = path_.Text();
    const std::string_view text(s);
    const std::vector<std::string_view> parts = btkSplitPath(text, kSeparators, btkMBStrFunc::Get());
    // The leading run of separators keeps at most two (a share's "\\"); every other run becomes one.
    const size_t leading = parts.empty() ? text.size() : size_t(parts.front().data() - s);
    std::string out(std::min<size_t>(leading, 2), '\\');
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out.append(parts[i]);
    }
    // A trailing separator goes, except the one of a drive's root ("C:\").
    const bool trailing = !parts.empty() && parts.back().data() + parts.back().size() < s + text.size();
    if (trailing && leading == 0 && parts.size() == 1 && IsDriveText(parts[0])) out += '\\';
    if (out != s) path_ = out.c_str();
}

btkPath& btkPath::operator+=(const btkString& name) {
    if (!IsEmpty() && !IsBareDrive() && !name.IsEmpty()) path_ += "\\";
    path_ += name;
    Normalize();
    return *this;
}

btkPath operator+(const btkPath& path, const char* name) {
    btkPath r(path);
    btkString t(path.Text());
    t += "\\";
    t += name ? name : "";
    r = btkPath(t);
    return r;
}

btkPath operator+(const btkPath& path, const btkString& name) {
    return path + name.Text();
}

btkString btkPath::GetName() {
    if (IsEmpty() || IsBareDrive()) return btkString("");
    long i = LastChar(path_.Text(), '\\');
    return btkString(path_.Text() + (i + 1));
}

btkString btkPath::GetExtension() const {
    long i = LastChar(path_.Text(), '.');
    return btkString(i < 0 ? "" : path_.Text() + (i + 1));
}

btkString btkPath::StripExtension() const {
    long i = LastChar(path_.Text(), '.');
    if (i < 0) return path_;
    return btkString(std::string(path_.Text(), size_t(i)).c_str());
}

btkPath btkPath::GetParent() const {
    if (IsEmpty() || IsBareDrive()) return btkPath();
    long i = LastChar(path_.Text(), '\\');
    if (i < 0) return btkPath();
    std::string t(path_.Text(), size_t(i));
    if (t.empty())
        t = "\\";
    else if (IsDriveText(t))
        t += '\\';
    return btkPath(t.c_str());
}

bool btkPath::IsDirectory() {
    if (IsEmpty() || IsBareDrive()) return false;
    btkFileInfo info(path_);
    if (!info.Stat(0)) {
        SetErrorCode(btkErrorFromWin32());
        return false;
    }
    return !info.isFile && !info.isLink;
}

bool btkPath::MakeTempName(const char* prefix) {
    btkString name;
    // TEMP, else TMP: the first that is set, so that a missing directory fails the call.
    if (!FreshName(vbp::TempDirectory({"TEMP", "TMP"}, vbp::TempDirRule::FirstSet), prefix, name)) {
        SetErrorCode(btkErrorFromWin32());
        return false;
    }
    path_ = name;
    Normalize();
    return true;
}

bool btkPath::MakeTempNameIn(const btkPath& directory, const char* prefix) {
    std::string dir;
    btkString name;
    if (!PosixPath(directory.Text(), dir) || !FreshName(dir, prefix, name)) return false;
    path_ = name;
    Normalize();
    return true;
}

bool btkPath::CheckAccess(int mode) {
    std::string posix;
    vbp::FileStatus st;
    if (!PosixPath(path_, posix) || !vbp::StatFile(posix.c_str(), st)) return false;
    if (mode & kAccessCreate) {
        std::string dir;
        if (st.type == vbp::kFileTypeDirectory) {
            dir = posix;
        } else {
            if (!st.writable) return false; // a read-only file
            size_t slash = posix.rfind('/');
            dir = slash == std::string::npos ? "." : slash == 0 ? "/" : posix.substr(0, slash);
        }
        // Created exclusively under a fresh name, so only the file made here is removed again.
        std::string made;
        if (!vbp::CreateTempFile(dir.c_str(), "wtest", made)) return false;
        if (!vbp::RemoveFile(made.c_str())) return false;
    }
    if (mode & kAccessExecute) {
        btkString ext = GetExtension().GetUpper();
        if (ext != "BAT" && ext != "COM" && ext != "EXE") return false;
    }
    return true;
}

// --- btkFileInfo -----------------------------------------------------------------------------------

bool btkFileInfo::Stat(int) {
    btkString text = path_;
    const char* s = text.Text();
    if (s[0] == '\\' && s[1] == '\\' && !text.EndsWith("\\") &&
        btkSplitPath(s, "\\", btkMBStrFunc::Get()).size() == 2)
        text += "\\"; // a share root needs its separator
    std::string posix;
    btkStatRecord rec;
    if (!PosixPath(text, posix) || !btkStat(&rec, posix.c_str())) return false;
    modTime = time_t(rec.mtime);
    size = rec.size;
    uint32_t type = rec.mode & 0xF000;
    isLink = type == 0xA000;
    isFile = type != 0xA000 && type != 0x4000;
    valid = true;
    return true;
}

// --- btkPathList -----------------------------------------------------------------------------------

btkPathList::btkPathList(int n) {
    for (int i = 0; i < n; ++i)
        paths_.Append(reinterpret_cast<uintptr_t>(new btkPath));
}

btkPathList::btkPathList(const btkPathList& other) : btkObject() {
    CopyFrom(other);
}

btkPathList& btkPathList::operator=(const btkPathList& other) {
    if (this == &other) return *this;
    Clear();
    CopyFrom(other);
    return *this;
}

btkPathList::~btkPathList() {
    Clear();
}

void btkPathList::CopyFrom(const btkPathList& other) {
    for (uint32_t i = 0; i < other.Count(); ++i)
        paths_.Append(reinterpret_cast<uintptr_t>(new btkPath(other.At(i))));
}

void btkPathList::Append(const btkPath& path) {
    if (path.IsEmpty() || path.IsBareDrive()) return;
    paths_.Append(reinterpret_cast<uintptr_t>(new btkPath(path)));
}

void btkPathList::Clear() {
    for (uint32_t i = 0; i < paths_.Count(); ++i)
        delete reinterpret_cast<btkPath*>(paths_.At(i));
    paths_.Clear();
}

btkPath& btkPathList::At(uint32_t i) const {
    if (i >= paths_.Count()) {
        btkPathList* self = const_cast<btkPathList*>(this);
        self->Error("btkPathList::At: index out of range", 0);
    }
    return *reinterpret_cast<btkPath*>(paths_.At(i));
}

// --- location names --------------------------------------------------------------------------------

bool btkSplitAtColon(const char* text, btkString& first, btkString& rest) {
    btkString t(text ? text : "");
    first = t.GetToken(0, ":");
    rest = t.GetTokens(1, -1, ":");
    return !first.IsEmpty() && !rest.IsEmpty();
}
