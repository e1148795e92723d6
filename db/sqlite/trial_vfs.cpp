#include "db/sqlite/trial_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tu::db::sqlite {

namespace {

constexpr const char* kName = "tarifupdate-trial";
constexpr int64_t kBlock = 4096;
// The blocks of one file kept in memory; those written beyond go to a
// temporary file of its own.
constexpr size_t kBlocksInMemory = (size_t{8} << 20) / kBlock;

sqlite3_vfs* Base() {
  static sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  return base;
}

// The blocks written to one file of the trial: the first ones in memory,
// the others in a temporary file that the default VFS creates without a
// name in the system's temporary directory (never beside the practice file)
// and deletes when it is closed.
class Overlay {
 public:
  ~Overlay() {
    if (spill_) {
      if (spill_->pMethods) spill_->pMethods->xClose(spill_);
      sqlite3_free(spill_);
    }
  }

  bool empty() const { return memory_.empty() && spilled_.empty(); }
  bool has(int64_t block) const { return memory_.count(block) || spilled_.count(block); }

  // The bytes of a block kept in memory, to read or change in place; null
  // for one that is not.
  char* inMemory(int64_t block) {
    const auto at = memory_.find(block);
    return at == memory_.end() ? nullptr : at->second.data();
  }
  // Reads a spilled block into `out`; false when the block is not spilled.
  int readSpilled(int64_t block, char* out, bool& found) {
    const auto at = spilled_.find(block);
    found = at != spilled_.end();
    if (!found) return SQLITE_OK;
    return spill_->pMethods->xRead(spill_, out, static_cast<int>(kBlock), at->second);
  }
  // Stores the whole block `bytes`: in memory while there is room, else in
  // the temporary file.
  int put(int64_t block, const char* bytes) {
    if (char* kept = inMemory(block)) {
      std::memcpy(kept, bytes, static_cast<size_t>(kBlock));
      return SQLITE_OK;
    }
    auto at = spilled_.find(block);
    if (at == spilled_.end() && memory_.size() < kBlocksInMemory) {
      memory_.emplace(block, std::vector<char>(bytes, bytes + kBlock));
      return SQLITE_OK;
    }
    if (!spill_) {
      if (int rc = openSpill(); rc != SQLITE_OK) return rc;
    }
    if (at == spilled_.end()) at = spilled_.emplace(block, std::exchange(spillEnd_, spillEnd_ + kBlock)).first;
    return spill_->pMethods->xWrite(spill_, bytes, static_cast<int>(kBlock), at->second);
  }
  // Forgets the blocks from `first` on; the place of a spilled one is not
  // used again.
  void dropFrom(int64_t first) {
    std::erase_if(memory_, [&](const auto& entry) { return entry.first >= first; });
    std::erase_if(spilled_, [&](const auto& entry) { return entry.first >= first; });
  }

 private:
  int openSpill() {
    spill_ = static_cast<sqlite3_file*>(sqlite3_malloc(Base()->szOsFile));
    if (!spill_) return SQLITE_NOMEM;
    std::memset(spill_, 0, static_cast<size_t>(Base()->szOsFile));
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE |
                      SQLITE_OPEN_TEMP_JOURNAL;
    const int rc = Base()->xOpen(Base(), nullptr, spill_, flags, nullptr);
    if (rc != SQLITE_OK) {
      if (spill_->pMethods) spill_->pMethods->xClose(spill_);
      sqlite3_free(spill_);
      spill_ = nullptr;
    }
    return rc;
  }

  std::unordered_map<int64_t, std::vector<char>> memory_;
  std::unordered_map<int64_t, int64_t> spilled_;  // block -> offset in the temporary file
  sqlite3_file* spill_ = nullptr;
  int64_t spillEnd_ = 0;
};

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
  Overlay* blocks;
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
  std::vector<char> spilled;
  for (int64_t block = offset / kBlock; block * kBlock < offset + available; ++block) {
    const char* written = f->blocks->inMemory(block);
    if (!written) {
      spilled.resize(kBlock);
      bool found = false;
      if (int rc = f->blocks->readSpilled(block, spilled.data(), found); rc != SQLITE_OK) return rc;
      if (!found) continue;
      written = spilled.data();
    }
    const int64_t from = std::max<int64_t>(offset, block * kBlock);
    const int64_t to = std::min<int64_t>(offset + available, (block + 1) * kBlock);
    std::memcpy(out + (from - offset), written + (from - block * kBlock), static_cast<size_t>(to - from));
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
    std::vector<char> bytes;
    for (int64_t block = offset / kBlock; block * kBlock < offset + amount; ++block) {
      const int64_t from = std::max<int64_t>(offset, block * kBlock);
      const int64_t to = std::min<int64_t>(offset + amount, (block + 1) * kBlock);
      if (char* kept = f->blocks->inMemory(block)) {
        std::memcpy(kept + (from - block * kBlock), in + (from - offset), static_cast<size_t>(to - from));
        continue;
      }
      bytes.resize(kBlock);
      bool found = false;
      if (int rc = f->blocks->readSpilled(block, bytes.data(), found); rc != SQLITE_OK) return rc;
      if (!found) {
        // Bytes of the block beyond the file's end read as zeros.
        const int64_t kept = std::clamp<int64_t>(f->size - block * kBlock, 0, kBlock);
        if (int rc = ReadBeneath(f, bytes.data(), kept, block * kBlock); rc != SQLITE_OK) return rc;
        std::memset(bytes.data() + kept, 0, static_cast<size_t>(kBlock - kept));
      }
      std::memcpy(bytes.data() + (from - block * kBlock), in + (from - offset), static_cast<size_t>(to - from));
      if (int rc = f->blocks->put(block, bytes.data()); rc != SQLITE_OK) return rc;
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
  const int64_t partial = size / kBlock;
  f->blocks->dropFrom(size % kBlock == 0 ? partial : partial + 1);
  // What lies beyond the new end reads as zeros when the file grows again.
  if (size % kBlock != 0 && f->blocks->has(partial)) try {
    std::vector<char> bytes(kBlock);
    if (char* kept = f->blocks->inMemory(partial)) {
      std::memcpy(bytes.data(), kept, static_cast<size_t>(kBlock));
    } else {
      bool found = false;
      if (int rc = f->blocks->readSpilled(partial, bytes.data(), found); rc != SQLITE_OK) return rc;
    }
    std::fill(bytes.begin() + (size - partial * kBlock), bytes.end(), 0);
    if (int rc = f->blocks->put(partial, bytes.data()); rc != SQLITE_OK) return rc;
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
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
  f->blocks = new (std::nothrow) Overlay();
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
