// Saves that survive a kill or a crash at any moment, for the files whose loss would cost the
// operator data (the account database): the new content is whole on disk before it takes the
// file's name, the previous file stays as a backup, and every change of name is flushed. Windows
// paths resolve through the drive table; a failure sets the calling thread's last error
// (GetLastFsError). Any thread; callers keep two saves of the same file apart.
#pragma once
#include <string>

namespace platform {

// The step of ReplaceFileKeepingBackup that failed, or Done.
enum class EReplaceResult {
  Done,
  CannotCreateTemporary,  // the temporary file could not be created: nothing changed
  CannotWriteTemporary,   // it could not be written or flushed: removed again, nothing changed
  CannotKeepBackup,       // the backup could not be made: the file is untouched
  CannotReplace,          // the rename failed: the file is untouched
  CannotFlushFolder,      // the new file is in place, but its name may not survive a crash
};

// Replaces the file at winPath with content, in this order: tempWinPath is created anew with the
// permission bits `mode` (whatever stood under that name is removed first; a link there is never
// followed), written and flushed to disk; the current file, when there is one, is given `mode`
// too and stays as backupWinPath through a hard link (a flushed copy on a disk without hard links),
// in place of an older backup; one rename puts the temporary file in place; the folder is flushed.
// At every moment winPath names either the whole old file or the whole new one.
EReplaceResult ReplaceFileKeepingBackup(const std::string& winPath, const std::string& content,
                                        const std::string& tempWinPath, const std::string& backupWinPath,
                                        unsigned mode);

// Puts fromWinPath in place as toWinPath in one step and flushes the folder: with keepSource a
// hard link (a copy on a disk without hard links) and the source stays, else a rename. Fails with
// ERROR_ALREADY_EXISTS when toWinPath exists.
bool RestoreFile(const std::string& fromWinPath, const std::string& toWinPath, bool keepSource);

// Flushes a host folder's entries (names created, renamed or removed in it) to disk; a file
// system that cannot flush a folder counts as done.
bool FlushHostFolder(const std::string& hostFolder);

}  // namespace platform
