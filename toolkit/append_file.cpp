// Files written at their end a piece at a time, each piece on the disk
// before the call returns, and the system's reasons when that fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

namespace {
std::map<int, int> files; /* handle to file descriptor */
int nextHandle = 1;
}  // namespace

TkSaveResult tk::SaveFailure(int error) {
  switch (error) {
    case EISDIR:
      return {TkSaveError::IsFolder};
    case ENOENT:
    case ENOTDIR:
      return {TkSaveError::NoFolder};
    case EACCES:
    case EPERM:
      return {TkSaveError::NoPermission};
    case EROFS:
      return {TkSaveError::ReadOnlyMedium};
    case ENOSPC:
    case EDQUOT:
      return {TkSaveError::DiskFull};
    default:
      return {TkSaveError::Failed, error};
  }
}

int TkOpenAppendFile(const std::string& path, TkSaveResult& result) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    result = tk::SaveFailure(errno);
    return 0;
  }
  result = {};
  files[nextHandle] = fd;
  return nextHandle++;
}

int64_t TkAppendedSize(int handle) {
  struct stat info {};
  auto it = files.find(handle);
  if (it == files.end() || fstat(it->second, &info) != 0) return 0;
  return int64_t(info.st_size);
}

TkSaveResult TkAppendToFile(int handle, const std::string& bytes) {
  auto it = files.find(handle);
  if (it == files.end()) return {TkSaveError::Failed, EBADF};
  const int fd = it->second;
  struct stat before {};
  if (fstat(fd, &before) != 0) return tk::SaveFailure(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // What stood in the file before stays whole, with no half piece at its
      // end; should the trim fail too, the answer is the same.
      [[maybe_unused]] const int trimmed = ftruncate(fd, before.st_size);
      return tk::SaveFailure(error);
    }
    done += size_t(n);
  }
  // On the disk before the caller goes on: a crash or a power cut after
  // this call loses nothing of it.
  if (fdatasync(fd) != 0 && errno != EINVAL) return tk::SaveFailure(errno);
  // A file removed meanwhile takes every write and keeps none of it.
  struct stat after {};
  if (fstat(fd, &after) == 0 && after.st_nlink == 0) return {TkSaveError::Removed};
  return {};
}

void TkCloseAppendFile(int handle) {
  auto it = files.find(handle);
  if (it == files.end()) return;
  close(it->second);
  files.erase(it);
}
