// The file system of a trial run: SQLite reads the practice file as it lies
// and takes its locks on it, and every byte it writes stays in memory.
#pragma once

namespace tu::db::sqlite {

// The name of a SQLite VFS, registered on the first call, that wraps the
// system's default VFS:
// - the main database file is opened through the default VFS for reading
//   and for its locks (a POSIX write lock needs a handle open for writing),
//   but nothing ever reaches that handle's write, truncate or sync: each
//   block written goes to an overlay in memory, which later reads see;
// - the rollback journal, a WAL and a super-journal exist only in memory; a
//   journal that a crashed run left on disk is read as it lies (opened
//   read-only), so that SQLite rolls it back into the memory of the trial
//   and the trial sees the database as it was before that run;
// - deleting a file deletes nothing;
// - temporary files (statement journals, sorting) go to the default VFS,
//   which keeps them in the temporary directory and unlinks them at once.
// So a connection through it, killed at any moment, leaves the database
// file, its modification time and its folder as they were; everything it
// changed is gone when it closes. The overlay of a file (the pages that the
// page cache spilled, the journal's original of every changed page) keeps
// its first 8 MB in memory and the rest in a temporary file of its own,
// made without a name in the system's temporary directory, outside the
// practice's folder, and deleted when the file closes: the memory of a
// trial run stays within a bound however many pages it changes.
const char* TrialVfs();

}  // namespace tu::db::sqlite
