// The replacement of the installed executable, staged beside it: a fresh file
// in the executable's own folder (a rename across file systems fails, and
// writing over a running executable fails), then renamed over the old one
// with its mode. Until then the old one is untouched, and a staged file that
// is not committed is removed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "fs/fd.hpp"

namespace pellora::shell::updater {

// A read-only view of a file's bytes (mapped), released with the object.
class MappedBytes {
 public:
  MappedBytes() = default;
  MappedBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  ~MappedBytes();
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class StagedExecutable {
 public:
  // Checks that the executable is a regular file (never a link) and creates
  // the staged file in its folder. Refuses plainly when the folder cannot be
  // written: nothing asks for other rights.
  static std::expected<StagedExecutable, std::string> create(const std::string& executable_path);

  ~StagedExecutable();
  // A moved-from object holds no folder, so its end removes nothing.
  StagedExecutable(StagedExecutable&& other) noexcept = default;
  StagedExecutable& operator=(StagedExecutable&&) = delete;
  StagedExecutable(const StagedExecutable&) = delete;
  StagedExecutable& operator=(const StagedExecutable&) = delete;

  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }
  // What was written, read back from the file itself, so what is checked is
  // exactly what will be installed.
  std::expected<MappedBytes, std::string> contents() const;
  // Gives the staged file the old executable's mode, flushes it and renames
  // it over the old one.
  std::expected<void, std::string> commit();

 private:
  StagedExecutable(fs::Fd folder, std::string folder_path, std::string name, std::string staged_name, fs::Fd fd,
                   mode_t mode)
      : folder_(std::move(folder)), folder_path_(std::move(folder_path)), name_(std::move(name)),
        staged_name_(std::move(staged_name)), fd_(std::move(fd)), mode_(mode) {}

  fs::Fd folder_;
  std::string folder_path_;
  std::string name_;
  std::string staged_name_;
  fs::Fd fd_;
  mode_t mode_ = 0;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};

}  // namespace pellora::shell::updater
