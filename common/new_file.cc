/*
 * Opens the path in create-new mode and closes it at once, returning true only when both steps
 * succeed.
 */
#include "common/new_file.h"

#include <memory>

#include "common/file_system.h"

namespace common {

bool CreateNewFile(const std::filesystem::path& path) {
  std::unique_ptr<WritableFile> file;
  if (!FileSystem::Default()
           .NewWritableFile(path, CreateMode::kCreateNew, std::filesystem::perms(0644), &file)
           .ok()) {
    return false;
  }
  return file->Close().ok();
}

}  // namespace common
