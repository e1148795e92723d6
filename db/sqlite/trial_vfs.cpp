#include "db/sqlite/trial_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace tu::db::sqlite {

namespace {

constexpr const char* kName = "tarifupdate-trial";
constexpr int64_t kBlock = 4096;

sqlite3_vfs* Base() {
  static sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  return base;
}

// A file of the trial run. `real` is the default VFS's file, stored right
// behind this struct (szOsFile covers both); null for a file that exists in
// memory only.
struct TrialFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool passThrough;  // a temporary file: every call goes to `real`
  // What SQLite sees: the real bytes below `realLimit`, zeros above it, the
  // written blocks over both, `size` bytes in all.
  int64_t size;
  int64_t realLimit;
  std::unordered_map<int64_t, std::vector<char>>* blocks;
};

TrialFile* Of(sqlite3_file* file) { return reinterpret_cast<TrialFile*>(file); }

// Reads [offset, offset + n) of what lies beneath the overlay.
int ReadBeneath(TrialFile* f, char* out, int64_t n, int64_t offset) {
  std::memset(out, 0, static_cast<size_t>(n));
  const int64_t real = std::min(n, f->realLimit - offset);
  if (!f->real || real <= 0) return SQLITE_OK;
  const int rc = f->real->pMethods->xRead(f->real, out, static_cast<int>(real), offset);
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;  // the rest is zero
}

int Close(sqlite3_file* file) {
  TrialFile* f = Of(file);
  int rc = SQLITE_OK;
  if (f->real && f->real->pMethods) rc = f->real->pMethods->xClose(f->real);
  delete f->blocks;
  f->blocks = nullptr;
  return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset64) {
  const int64_t offset = offset64;
  TrialFile* f = Of(file);
  if (f->passThrough) return f->real->pMethods->xRead(f->real, buffer, amount, offset);
  char* out = static_cast<char*>(buffer);
  const int64_t available = std::clamp<int64_t>(f->size - offset, 0, amount);
  if (int rc = ReadBeneath(f, out, available, offset); rc != SQLITE_OK) return rc;
  for (int64_t block = offset / kBlock; block * kBlock < offset + available; ++block) {
    const auto written = f->blocks->find(block);
    if (written == f->blocks->end()) continue;
    const int64_t from = std::max<int64_t>(offset, block * kBlock);
    const int64_t to = std::min<int64_t>(offset + available, (block + 1) * kBlock);
    std::memcpy(out + (from - offset), written->second.data() + (from - block * kBlock), static_cast<size_t>(to - from));
  }
  if (available < amount) {
    std::memset(out + available, 0, static_cast<size_t>(amount - available));
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  TrialFile* f = Of(file);
  if (f->passThrough) return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
  const char* in = static_cast<const char*>(buffer);
  try {
    for (int64_t block = offset / kBlock; block * kBlock < offset + amount; ++block) {
      auto [at, added] = f->blocks->try_emplace(block);
      std::vector<char>& bytes = at->second;
      if (added) {
        bytes.resize(kBlock);
        // Bytes of the block beyond the file's end read as zeros.
        const int64_t kept = std::clamp<int64_t>(f->size - block * kBlock, 0, kBlock);
        if (int rc = ReadBeneath(f, bytes.data(), kept, block * kBlock); rc != SQLITE_OK) {
          f->blocks->erase(at);
          return rc;
        }
      }
      const int64_t from = std::max<int64_t>(offset, block * kBlock);
      const int64_t to = std::min<int64_t>(offset + amount, (block + 1) * kBlock);
      std::memcpy(bytes.data() + (from - block * kBlock), in + (from - offset), static_cast<size_t>(to - from));
    }
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  f->size = std::max<int64_t>(f->size, offset + amount);
  return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  TrialFile* f = Of(file);
  if (f->passThrough) return f->real->pMethods->xTruncate(f->real, size);
  f->realLimit = std::min<int64_t>(f->realLimit, size);
  for (auto at = f->blocks->begin(); at != f->blocks->end();) {
    const int64_t start = at->first * kBlock;
    if (start >= size) {
      at = f->blocks->erase(at);
      continue;
    }
    // What lies beyond the new end reads as zeros when the file grows again.
    if (start + kBlock > size) std::fill(at->second.begin() + (size - start), at->second.end(), 0);
    ++at;
  }
  f->size = size;
  return SQLITE_OK;
}

int Sync(sqlite3_file* file, int flags) {
  TrialFile* f = Of(file);
  return f->passThrough ? f->real->pMethods->xSync(f->real, flags) : SQLITE_OK;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  TrialFile* f = Of(file);
  if (f->passThrough) return f->real->pMethods->xFileSize(f->real, size);
  *size = f->size;
  return SQLITE_OK;
}

// The locks are the real file's: other connections are kept out as in a
// real run.
int Lock(sqlite3_file* file, int level) {
  TrialFile* f = Of(file);
  return f->real ? f->real->pMethods->xLock(f->real, level) : SQLITE_OK;
}

int Unlock(sqlite3_file* file, int level) {
  TrialFile* f = Of(file);
  return f->real ? f->real->pMethods->xUnlock(f->real, level) : SQLITE_OK;
}

int CheckReservedLock(sqlite3_file* file, int* result) {
  TrialFile* f = Of(file);
  if (f->real) return f->real->pMethods->xCheckReservedLock(f->real, result);
  *result = 0;
  return SQLITE_OK;
}

// Controls such as a size hint or a chunk size would grow the real file;
// none reaches it.
int FileControl(sqlite3_file* file, int op, void* arg) {
  TrialFile* f = Of(file);
  return f->passThrough ? f->real->pMethods->xFileControl(f->real, op, arg) : SQLITE_NOTFOUND;
}

int SectorSize(sqlite3_file* file) {
  TrialFile* f = Of(file);
  return f->real ? f->real->pMethods->xSectorSize(f->real) : 512;
}

int DeviceCharacteristics(sqlite3_file* file) {
  TrialFile* f = Of(file);
  return f->passThrough ? f->real->pMethods->xDeviceCharacteristics(f->real) : 0;
}

const sqlite3_io_methods kMethods = {
    1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
    DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TrialFile* f = Of(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->passThrough = false;
  f->size = f->realLimit = 0;
  f->blocks = nullptr;
  const bool mainDb = flags & SQLITE_OPEN_MAIN_DB;
  const bool inMemory = flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL);
  if (!mainDb && !inMemory) {
    f->passThrough = true;
    const int rc = Base()->xOpen(Base(), name, f->real, flags, outFlags);
    if (rc == SQLITE_OK) f->base.pMethods = &kMethods;
    return rc;
  }
  f->blocks = new (std::nothrow) std::unordered_map<int64_t, std::vector<char>>();
  if (!f->blocks) return SQLITE_NOMEM;
  // A journal that a crashed run left beside the practice file is read as
  // it lies, so that the trial sees the database as its rollback leaves it;
  // what the rollback writes stays in memory, and the journal stays too.
  int existing = 0;
  if (inMemory && name && Base()->xAccess(Base(), name, SQLITE_ACCESS_EXISTS, &existing) == SQLITE_OK && existing) {
    const int readOnly = (flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE | SQLITE_OPEN_DELETEONCLOSE |
                                    SQLITE_OPEN_EXCLUSIVE)) |
                         SQLITE_OPEN_READONLY;
    if (Base()->xOpen(Base(), name, f->real, readOnly, nullptr) != SQLITE_OK) {
      if (f->real->pMethods) f->real->pMethods->xClose(f->real);
      f->real->pMethods = nullptr;
      existing = 0;
    }
  }
  if (inMemory && !existing) {
    f->real = nullptr;
    if (outFlags) *outFlags = flags;
  } else {
    // Never created: the practice file exists, or the open fails.
    const int rc = inMemory ? SQLITE_OK : Base()->xOpen(Base(), name, f->real, flags & ~SQLITE_OPEN_CREATE, outFlags);
    if (inMemory && outFlags) *outFlags = flags;
    sqlite3_int64 size = 0;
    if (rc == SQLITE_OK && f->real->pMethods->xFileSize(f->real, &size) == SQLITE_OK) {
      f->size = f->realLimit = size;
    } else {
      if (f->real->pMethods) f->real->pMethods->xClose(f->real);
      delete f->blocks;
      f->blocks = nullptr;
      return rc == SQLITE_OK ? SQLITE_IOERR_FSTAT : rc;
    }
  }
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

// Nothing on disk is deleted: a journal of this VFS lived in memory, and a
// file of anyone else stays.
int Delete(sqlite3_vfs*, const char*, int) { return SQLITE_OK; }

// A call of the VFS that the default VFS answers as it is.
template <auto Method>
struct ToBase;
template <typename Result, typename... Args, Result (*sqlite3_vfs::*Method)(sqlite3_vfs*, Args...)>
struct ToBase<Method> {
  static Result Call(sqlite3_vfs*, Args... args) { return (Base()->*Method)(Base(), args...); }
};

int GetLastError(sqlite3_vfs*, int size, char* out) {
  return Base()->xGetLastError ? Base()->xGetLastError(Base(), size, out) : 0;
}

}  // namespace

const char* TrialVfs() {
  static std::once_flag registered;
  static sqlite3_vfs vfs;
  std::call_once(registered, [] {
    vfs.iVersion = 1;
    vfs.szOsFile = static_cast<int>(sizeof(TrialFile)) + Base()->szOsFile;
    vfs.mxPathname = Base()->mxPathname;
    vfs.zName = kName;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = ToBase<&sqlite3_vfs::xAccess>::Call;
    vfs.xFullPathname = ToBase<&sqlite3_vfs::xFullPathname>::Call;
    vfs.xDlOpen = ToBase<&sqlite3_vfs::xDlOpen>::Call;
    vfs.xDlError = ToBase<&sqlite3_vfs::xDlError>::Call;
    vfs.xDlSym = ToBase<&sqlite3_vfs::xDlSym>::Call;
    vfs.xDlClose = ToBase<&sqlite3_vfs::xDlClose>::Call;
    vfs.xRandomness = ToBase<&sqlite3_vfs::xRandomness>::Call;
    vfs.xSleep = ToBase<&sqlite3_vfs::xSleep>::Call;
    vfs.xCurrentTime = ToBase<&sqlite3_vfs::xCurrentTime>::Call;
    vfs.xGetLastError = GetLastError;
    sqlite3_vfs_register(&vfs, 0);
  });
  return kName;
}

}  // namespace tu::db::sqlite
