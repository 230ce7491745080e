/// \file
/// Temporary files of the kernel's modules ("<dir>/__ovktempfile__<n>.<ext>") and the process-wide
/// flag that tells whether an undo or redo step is being applied.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCStream.h"

/// Names temporary files, finds the latest, copies files into streams. A generated name is
/// reserved at once: the file is created exclusively (links not followed) with mode 0600.
class VB_API kkTempFile {
public:
    kkTempFile() = default;
    /// With a name: deletes the files this process generated in the temporary directory (with
    /// their ".N" versions), then frees the name.
    ~kkTempFile();
    kkTempFile(const kkTempFile&) = delete;
    kkTempFile& operator=(const kkTempFile&) = delete;

    /// The temporary directory (TMP, TEMP, TMPDIR, /tmp, whichever first names something that
    /// exists, else "."), copied into the caller's 1,024-byte buffer, which is returned.
    static char* GetTempPathA(char* result);
    /// A new, free name in the directory (the temporary directory when null): the first number
    /// 0..9998 whose name and name + ".1" do not exist and whose file can be created. Null when none
    /// can be made (the old name is kept).
    char* GenerateTempFileName(const char* extension, const char* directory);
    /// The full name of the last "__ovktempfile__*.neu*" regular file in name and version order;
    /// the result (1,024 bytes) is unchanged when there is none.
    static void GetMostRecentVersion(char* result, char* directory);
    /// Copies the file's bytes into the stream in 8,192-byte writes. A file that cannot be opened,
    /// a read error or a write the stream refuses throws `KXKernelError` 10010.
    static void CopyFileToStream(const char* path, xrchandle<KCStream> stream);

    const char* GetName() const { return m_name; }

private:
    char* m_name = nullptr;
};

/// Whether a delta (an undo or redo step) is being applied; false at load.
class VB_API kkUndo {
public:
    static bool IsApplyingDelta();

protected:
    static void SetApplyingDelta(bool applying);
};
