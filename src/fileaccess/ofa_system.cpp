// Temporary names, drive information, registry values, the shell registration of numbered file
// versions, and the process-wide run mode and write option.
#include "vbase/fileaccess/ofa_system.h"

#include "fileaccess/ofa_file.h"
#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofa_reg.h"
#include "fileaccess/ofa_staleness.h"
#include "fileaccess/ofafs.h"

#include "platform/env.h"
#include "platform/registry.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/wstostr.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The temporary directory: TMP, TEMP, TMPDIR, /tmp, whichever names a directory first; else ".".
std::string defaultTempDir() {
    // Nothing is remembered between calls. A value of OFA_MAX_NAME or more characters is passed
    // over, because no name built on it could pass the length test in ofa_temp_name_low.
    for (const char* var : {"TMP", "TEMP", "TMPDIR"}) {
        const char* v = vbp::EnvGet(var);
        vbp::OfaFileInfo info;
        if (v && *v && std::strlen(v) < OFA_MAX_NAME && ofaos_stat(v, info) == 0 &&
            info.type == vbp::kOfaDirectory)
            return v;
    }
    vbp::OfaFileInfo info;
    if (ofaos_stat("/tmp", info) == 0 && info.type == vbp::kOfaDirectory) return "/tmp";
    return ".";
}

// Eight unpredictable characters of [a-z0-9].
std::string randomPart() {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < 8) {
        unsigned char bytes[16];
        ofaos().RandomBytes(bytes, sizeof bytes);
        // Byte 251 gives 251 % 36 = 35, the last character; 252 would start an eighth round at 'a'
        // and favour the first four letters. Rejected bytes are made up for by another round of
        // the outer loop.
        for (unsigned char b : bytes)
            if (b < 252 && out.size() < 8) out += kAlphabet[b % 36]; // 252 = 7 * 36: no bias
    }
    return out;
}

// Anything other than OFA_REG_CLASSES_ROOT selects the current user's root; an unknown number is
// not an error.
vbp::RegistryRoot rootOf(int root) {
    return root == OFA_REG_CLASSES_ROOT ? vbp::RegistryRoot::kClassesRoot : vbp::RegistryRoot::kCurrentUser;
}

// Expects a zeroed row, since fields that do not apply are left untouched. With withVolume 0, a
// removable or remote drive gets no volume or fs_name.
void fillFromVolume(const vbp::OfaVolumeInfo& v, Ofa_drive_info* row, int withVolume) {
    // Cuts text that is too long to cap - 1 bytes and terminates it.
    auto copy = [](char* to, size_t cap, const std::string& from) {
        size_t n = from.size() < cap - 1 ? from.size() : cap - 1;
        std::memcpy(to, from.data(), n);
        to[n] = '\0';
    };
    row->drive_type = v.driveType;
    int type = v.driveType;
    if (withVolume || (type != vbp::kOfaDriveRemovable && type != vbp::kOfaDriveRemote)) {
        copy(row->volume, sizeof row->volume, v.source);
        copy(row->fs_name, sizeof row->fs_name, v.fsName);
    }
    if (type == vbp::kOfaDriveRemote) {
        // The connection: //server/share, or server:/export.
        const std::string& c = v.source;
        // The search starts behind the leading "//": "//srv/data" has its slash at 5, giving
        // server "srv" and share "data".
        size_t slash = c.size() > 2 ? c.find('/', 2) : std::string::npos;
        size_t colon = c.find(":/");
        if (c.rfind("//", 0) == 0 && slash != std::string::npos) {
            copy(row->server, sizeof row->server, c.substr(2, slash - 2));
            copy(row->share, sizeof row->share, c.substr(slash + 1));
        } else if (colon != std::string::npos && colon > 0) {
            // "nas:/export" has its colon at 3: server "nas", share "/export" with its slash kept.
            copy(row->server, sizeof row->server, c.substr(0, colon));
            copy(row->share, sizeof row->share, c.substr(colon + 1));
        } else {
            // A source in neither form goes whole into both fields.
            copy(row->server, sizeof row->server, c);
            copy(row->share, sizeof row->share, c);
        }
    }
    if (type == vbp::kOfaDriveRemovable) {
        // Must follow the copying above: it takes back the volume text stored when withVolume is
        // set, while fs_name stays.
        row->volume[0] = row->server[0] = row->share[0] = '\0';
        row->media_type = 11;
        // 11 is in none of the lists of drive_media_class, so the class is -1.
        row->media_class = drive_media_class(11);
    }
}

int g_writeOptionDefault = 0;

// The highest registered version, read once per settings store.
std::mutex& shellLock() {
    // Allocated once and not freed, so the mutex stays usable while static objects are destroyed
    // at exit.
    static auto* m = new std::mutex;
    return *m;
}
// Guarded by shellLock, together with the generation it was read under; it holds as long as that
// equals UserRegistryGeneration.
uint32_t g_registeredHighest = 0;
uint64_t g_registeredGeneration = 0;

constexpr char kUserKey[] = "Software\\QMV";

} // namespace

// out needs room for OFA_MAX_NAME bytes and is an empty string after a failure. With reserve the
// file exists on success and is the caller's to delete; without it nothing is created, and the
// name was merely unused when looked up.
bool ofa_temp_name_low(const char* dir, const char* prefix, const char* ext, char* out, bool reserve) {
    if (!out) return false;
    out[0] = '\0';
    std::string d = dir && *dir ? dir : defaultTempDir();
    // "/tmp//" becomes "/tmp"; a lone "/" is kept so that the root does not turn into a relative
    // path.
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\'))
        d.pop_back();
    for (int attempt = 0; attempt < 1024; ++attempt) {
        std::string name = d + "/" + (prefix ? prefix : "") + randomPart() + (ext ? ext : "");
        // The random part has a fixed length, so another attempt would be just as long.
        if (name.size() >= OFA_MAX_NAME) return false;
        int err = 0;
        if (reserve) {
            // Looks for the name and takes it in one step, so two processes cannot both get it;
            // 0600 gives access to the owner alone.
            err = ofaos_create_exclusive(name.c_str(), 0600);
        } else {
            vbp::OfaFileInfo info;
            err = ofaos_stat(name.c_str(), info, false);
            // Translates the lookup into the codes of the creating branch: a missing file is
            // success, a present one is EEXIST and leads to another attempt.
            err = err == ENOENT ? 0 : err == 0 ? EEXIST : err;
        }
        if (err == EEXIST) continue;
        if (err != 0) return false; // a directory that cannot take the file: no attempt will do
        std::memcpy(out, name.c_str(), name.size() + 1);
        return true;
    }
    return false;
}

extern "C" int ofa_temp_file_name(const char* directory, const char* prefix, const char* extension,
                                  char* out) {
    return ofa_temp_name_low(directory, prefix, extension, out, true) ? 1 : 0;
}

// ---- drive information --------------------------------------------------------------------------------

int drive_info_fill(int letter, Ofa_drive_info* row, int withVolume) {
    if (!row) return 9;
    std::memset(row, 0, sizeof *row);
    // 'c' is drive 3 and gives 'A' + 3 - 1 = 'C'. A character that is no letter is stored as it
    // is, and the row keeps the type kOfaDriveNoRoot when 4 is returned.
    row->letter = ofa_drive_number(letter) > 0 ? char('A' + ofa_drive_number(letter) - 1) : char(letter);
    row->drive_type = vbp::kOfaDriveNoRoot;
    std::string root;
    if (!ofa_drive_root(letter, root)) return 4;
    vbp::OfaVolumeInfo v;
    // ofa_drive_root delivers "/" as an empty string, so it is turned back into a path here.
    if (ofaos_volume(root.empty() ? "/" : root.c_str(), v) != 0) return 4;
    fillFromVolume(v, row, withVolume);
    return 0;
}

void ofa_fill_fs_row(const vbp::OfaVolumeInfo& v, Ofa_drive_info* row) {
    std::memset(row, 0, sizeof *row);
    fillFromVolume(v, row, 1);
}

int drive_media_type(int letter) {
    Ofa_drive_info row;
    // 0 stands both for a failed lookup and for a drive that is not removable.
    if (drive_info_fill(letter, &row, 0) != 0 || row.drive_type != vbp::kOfaDriveRemovable) return 0;
    return row.media_type;
}

int drive_media_class(int mediaType) {
    switch (mediaType) {
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 15:
    case 16:
    case 19:
        return 5;
    case 2:
    case 3:
    case 4:
    case 5:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
        return 3;
    case 22:
        return 8;
    default:
        return -1;
    }
}

// ---- registry values ----------------------------------------------------------------------------------

int reg_get_dword(int root, const char* key, const char* value, uint32_t* out) {
    if (!key || !value) return 0;
    uint32_t v = 0;
    if (!vbp::UserRegistry().ReadDword(rootOf(root), key, value, v)) return 0;
    // out may be null to ask merely whether the value can be read; it is untouched on failure.
    if (out) *out = v;
    return 1;
}

int reg_set_dword(int root, const char* key, const char* value, uint32_t number) {
    if (!key || !value) return 0;
    return vbp::UserRegistry().WriteDword(rootOf(root), key, value, number) ? 1 : 0;
}

int reg_get_string(int root, const char* key, const char* value, int size, char* buffer) {
    if (!buffer || size < 1) return 0;
    buffer[0] = '\0';
    std::string text;
    if (!key || !value || !vbp::UserRegistry().ReadText(rootOf(root), key, value, text)) return 0;
    // Text is not cut: a size of 5 takes up to 4 characters. An empty value counts as a failure,
    // just like a missing one.
    if (text.empty() || text.size() >= size_t(size)) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

int reg_set_string(int root, const char* key, const char* value, int size, const char* text) {
    if (!key || !value || !text || size < 1) return 0;
    // size is an upper bound, so text needs no terminator within it: size 3 writes "abc" of
    // "abcdef".
    size_t n = strnlen(text, size_t(size));
    return vbp::UserRegistry().WriteText(rootOf(root), key, value, std::string(text, n)) ? 1 : 0;
}

int reg_key_exists(int root, const char* key) {
    return key && vbp::UserRegistry().KeyExists(rootOf(root), key) ? 1 : 0;
}

// ---- shell registration -------------------------------------------------------------------------------

extern "C" int ofa_register_file_versions(int highest) {
    // Held to the end, so that threads neither register the same versions twice nor see a
    // half-updated cache.
    std::lock_guard<std::mutex> lock(shellLock());
    uint64_t generation = vbp::UserRegistryGeneration();
    if (g_registeredGeneration != generation) {
        uint32_t recorded = 0;
        g_registeredHighest =
            reg_get_dword(OFA_REG_CURRENT_USER, kUserKey, "orveFileVers", &recorded) ? recorded : 0;
        g_registeredGeneration = generation;
    }
    const int registered = int(g_registeredHighest);
    // ofa_find_version calls this with each version it finds, so this early return spares the
    // registry writes once a number is covered.
    if (highest <= registered) return 0;
    char command[260], icon[260];
    // Without both texts nothing is registered or recorded, so a later call tries again.
    if (!reg_get_string(OFA_REG_CURRENT_USER, kUserKey, "orvemsg", sizeof command, command) ||
        !reg_get_string(OFA_REG_CURRENT_USER, kUserKey, "qmvicon", sizeof icon, icon))
        return 0;
    auto setText = [](const std::string& key, const std::string& text) {
        return reg_set_string(OFA_REG_CLASSES_ROOT, key.c_str(), "", int(text.size()) + 1, text.c_str()) == 1;
    };
    std::string className;
    bool first = true;
    int v = registered + 1;
    for (; v <= highest; ++v) {
        if (v > 999) break;
        // These numbers get no extension but count as done: going from 122 to 123 ends with v =
        // 124 and result 123. None of them starts a group of 30.
        if (v == 123 || v == 323 || v == 386) continue;
        // A new class starts at 31, 61 and so on; 31 gives k = 2, "orveFile2", whose description
        // ends in one blank. first covers a run that resumes inside a group: after 40, version 41
        // writes class 2 again.
        if (first || v % 30 == 1) {
            int k = v / 30 + 1;
            className = "orveFile" + std::to_string(k);
            bool ok = setText(className, "Orv/DESIGNER Versioned File" + std::string(size_t(k - 1), ' ')) &&
                      setText(className + "\\DefaultIcon", icon) && setText(className + "\\shell", "Open") &&
                      setText(className + "\\shell\\Open", "Open with Orv/DESIGNER") &&
                      setText(className + "\\shell\\Open\\command", command);
            if (!ok) break;
            first = false;
        }
        std::string extension = "." + std::to_string(v);
        // An extension that is already registered keeps its class and counts as done.
        if (!reg_key_exists(OFA_REG_CLASSES_ROOT, extension.c_str()) && !setText(extension, className)) break;
    }
    // v is the first number not dealt with, after a break as after a full run: starting from 10
    // with a failed write at 14, the result is 13 and the next call resumes at 14.
    int result = v - 1;
    if (result > registered) {
        reg_set_dword(OFA_REG_CURRENT_USER, kUserKey, "orveFileVers", uint32_t(result));
        g_registeredHighest = uint32_t(result);
    }
    return result;
}

// ---- system tag ---------------------------------------------------------------------------------------

extern "C" int get_system_tag_w(wchar_t* out) {
    if (!out) return 92;
    const machine_info* m = dbg_machine_info();
    char tag[4 * 16 + 4];
    // Four parts of at most 15 characters, three underscores and the terminator need 64 bytes,
    // which fits in tag.
    std::snprintf(tag, sizeof tag, "%.15s_%.15s_%.15s_%.15s", m->reserved, m->os_name, m->os_version,
                  m->os_build);
    strtows(out, tag);
    // The count includes the terminator.
    return int(std::strlen(tag)) + 1;
}

// ---- process-wide settings ----------------------------------------------------------------------------

extern "C" int orv_get_run_mode(void) {
    return 0;
}

extern "C" int ugc_get_write_option_default(void) {
    return g_writeOptionDefault;
}

extern "C" int ugc_set_write_option_default(int value) {
    // The old value is returned so that a caller can restore it; the new one is stored unchecked.
    int previous = g_writeOptionDefault;
    g_writeOptionDefault = value;
    return previous;
}
