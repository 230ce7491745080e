// The built-in location types: the standard file system (1), network shares (4) and the standard
// streams (8), and the one place where a record's logical name becomes an operating-system path.
//
// A record's location text is its logical name: what users see, what round-trips and what caches
// key on. The operating-system path is derived from it here and nowhere else:
//   - a name without host and device is a local path as it stands (relative ones against the
//     process's current directory);
//   - a drive letter maps through OFA_DRIVE_MAP ("C=/srv/c;D=/mnt/d"); an unmapped letter, any other
//     device word and the drives root have no path;
//   - a host is allowed only when it is this machine;
//   - a share //server/share maps to the mount point of a mounted share of that source, or through
//     OFA_SHARE_MAP ("//srv/share=/mnt/x;..."); it is never handed to the system as written;
//   - no ".." may climb above a drive's or a share's root.
// A name that has no path gives status 4 and never becomes another path.
#pragma once

#include "fileaccess/ofa_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The stream of an open file of types 1, 4 and 8: a descriptor (opened by OfaOpen) or a C runtime
/// stream (OfaFopen). Every stream method uses the stream when it is set, else the descriptor.
struct Ofa_fs_stream {
    int fd = -1;
    FILE* stream = nullptr;
    bool standard = false; ///< one of the process's standard streams: let go, never closed
    int remote = -1;       ///< the file's OfaIsRemoteMounted answer once asked; -1 before
};

/// The stream block in a record's stream field, or null.
inline Ofa_fs_stream* ofafs_stream_of(void** slot) {
    return slot ? static_cast<Ofa_fs_stream*>(*slot) : nullptr;
}

/// Registers type 1 and then type 8.
void ofafs_register();
/// Stores the file-stream methods (open, read, write, position, close, ...) for the type being
/// registered.
void ofafs_register_streams(int type);
/// Stores the methods that change the file system or query a file (directories, delete, rename,
/// times, mode, size, owners, free blocks, hiding).
void ofafs_register_changes(int type);
/// Stores the directory-listing methods.
void ofafs_register_listing(int type);
/// Stores the access test.
void ofafs_register_access(int type);

/// The access test of types 1 and 4 (modes 0 exists, 1 execute, 2 write, 4 read): 1 allowed, 0 not.
int Win32_ofa_access_work(Ofa_file* file, int mode, int useNameMask);
/// 1 for the extensions of programs: BAT, COM, EXE and DLL, in any case.
int ofafs_is_executable(const Ofa_file* file);

/// The directory-listing method of types 1 and 4 for an operating-system directory or the drives
/// root (see ofafs_dir.cpp); type 4 adds the network root and its servers.
int32_t ofafs_dir_open(Ofa_file* file, void** slot, void* text, void* prefix, void* detail, int32_t flags);
/// Opens a listing of fixed entries, all directories, that is never cached: 19, or 9 for a missing slot.
int32_t ofafs_dir_open_virtual(void** slot, const std::vector<std::string>& entries);
/// Registers type 4 (after type 1, whose methods it starts from).
void ofaunc_register();
/// Registers type 8.
void ofastdio_register();

/// 1 for a standard file-system record whose device is a drive and whose path is relative to it.
int ofafs_is_drive_relative(const Ofa_file* file);
/// 1 for A (either case) up to 26 for Z; -1 for any other character.
int ofa_drive_number(int letter);

/// Whether two names are equal without regard to case.
bool ofa_same_name_nocase(std::string_view a, std::string_view b);

/// The mapped root of a drive letter (without a final '/'); false when the letter is not mapped.
bool ofa_drive_root(int letter, std::string& root);
/// The local directory of a share (mounted, else mapped); false when it has none.
bool ofa_share_root(const char* server, size_t serverLength, const char* share, size_t shareLength,
                    std::string& root);
/// True when some mounted or mapped share lies on the server.
bool ofa_server_known(const char* server, size_t serverLength);
/// Every (server, share) of the mounted shares and of OFA_SHARE_MAP, each once.
void ofa_known_shares(std::vector<std::pair<std::string, std::string>>& out);

/// A path component in its neutral form: each "segment/.." pair removed and each run of '/' made one,
/// so that no neutral path can be taken for a share ("//") or a device ("///") form.
std::string ofa_neutral_path(std::string_view path);
/// ofa_neutral_path into a buffer of at least path.size() + 1 bytes; the length written.
size_t ofa_neutral_path_into(std::string_view path, char* out);

/// The operating-system path of a record of type 1 or 4: its directory, or with the file part the
/// file itself (for a directory record both are the directory). 0, or 4 when the name has no path.
int ofa_os_path(Ofa_file* file, bool withFile, char* out, size_t cap);
