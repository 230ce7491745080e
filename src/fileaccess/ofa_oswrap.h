// The file-access layer's calls of the operating system: each goes through the seam of
// platform/ofa_os.h, passes the name in the form the system's locale needs (names are held in the
// program's multibyte form and converted; a name that does not convert is refused with EILSEQ), and
// every call that changes the file system tells the change listener which name changed, so that a
// cached listing of its directory can be dropped.
#pragma once

#include "platform/ofa_os.h"

#include <cstdio>
#include <string>

/// Called with the name (program form) of each file or directory that a wrapper created, changed or
/// removed.
using OfaChangeListener = void (*)(const char* name);
/// Installs the listener (null: none); returns the previous one.
OfaChangeListener ofaos_set_change_listener(OfaChangeListener listener);

/// The seam in use.
vbp::OfaOs& ofaos();

/// The status of a name; one trailing separator is cut first unless it ends a root.
int ofaos_stat(const char* name, vbp::OfaFileInfo& out, bool followLinks = true);
int ofaos_access(const char* name, int mode);
/// Opens a descriptor (C runtime flags of ofa_os.h); a creating open reports a change.
int ofaos_open(const char* name, int runtimeFlags, unsigned permission, int& fd);
/// Opens a stream; any mode but reading reports a change.
FILE* ofaos_fopen(const char* name, const char* mode, int& error);
int ofaos_create_exclusive(const char* name, unsigned permission);
int ofaos_mkdir(const char* name, unsigned permission);
int ofaos_rmdir(const char* name);
int ofaos_unlink(const char* name);
int ofaos_rename(const char* from, const char* to, bool replace);
int ofaos_chmod(const char* name, unsigned mode);
int ofaos_chown(const char* name, const char* owner, const char* group);
int ofaos_owner_names(const char* name, std::string& owner, std::string& group);
/// Hands out a directory's entries with their names in the program's form; entries whose names do
/// not convert are skipped.
int ofaos_read_dir(const char* name, vbp::OfaDirEntryFn each, void* context);
/// The current directory in the program's form.
int ofaos_current_dir(std::string& out);
int ofaos_volume(const char* name, vbp::OfaVolumeInfo& out);
int ofaos_free_space(const char* name, uint64_t& freeBlocks, uint64_t& blockSize);
