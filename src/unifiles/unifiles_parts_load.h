// The load and unload steps of each part of the unifiles module, defined beside their part and run in
// order by the module's steps (unifiles_load.cpp). Private to the library and its tests.
#pragma once

void unilocation_load_registry();   ///< the registry's id map
void unilocation_unload_registry(); ///< frees the entries, never the locations
void uniKernel_load();              ///< the kernel table and its lock
void uniKernel_unload();
void unimem_load(); ///< the "mem" and "mempipe" instances
void unimem_unload();
void univfs_load(); ///< the "vfs" instance
void univfs_unload();
void uniDirCache_load(); ///< the directory cache, from UNI_DIR_CACHE
void uniDirCache_unload();
void uni_unload(); ///< the arrays and counts the flat interface keeps
