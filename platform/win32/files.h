/*
 * Puts the Files interface on Win32, taking paths and names as std::string. The return types set
 * what a caller can learn: OsStatus and OsResult have room for the system's error, while an empty
 * std::optional gives no reason. The class declares no data of its own, so whatever an open file
 * or a running listing needs is held by the object handed out.
 */
#pragma once

#include "platform/files.h"

namespace tavrel::win32 {

class Win32Files final : public Files {
 public:
  std::optional<uint32_t> attributes(const std::string& path) override;
  std::optional<PathSecurity> attributes_and_security(const std::string& path) override;
  bool is_file(const std::string& path) override;
  // The caller owns the returned File through the unique_ptr.
  OsResult<std::unique_ptr<File>> create_new(const std::string& path) override;
  OsResult<std::unique_ptr<File>> open_read(const std::string& path) override;
  OsResult<std::unique_ptr<File>> open_append(const std::string& path) override;
  OsStatus create_directory(const std::string& path,
                            const std::optional<std::string>& sddl) override;
  OsStatus move(const std::string& from, const std::string& to) override;
  OsStatus move_replacing(const std::string& from, const std::string& to) override;
  OsStatus remove_file(const std::string& path) override;
  OsStatus remove_directory(const std::string& path) override;
  OsResult<std::vector<DirEntry>> list(const std::string& folder) override;
  OsResult<std::vector<DirEntry>> list_until_failure(const std::string& folder) override;
  OsResult<uint64_t> file_size(const std::string& path) override;
  OsStatus remove_file_even_read_only(const std::string& path) override;

  std::optional<uint32_t> attributes_followed(const std::string& path) override;
  OsResult<std::unique_ptr<Listing>> open_listing(const std::string& folder) override;
};

}  // namespace tavrel::win32
