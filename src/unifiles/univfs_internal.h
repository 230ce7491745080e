// The library's own "vfs" location instance.
#pragma once

class univfslocation;

/// The "vfs" instance (not registered): built at load, destroyed at exit.
univfslocation* univfs_GetStatic();
