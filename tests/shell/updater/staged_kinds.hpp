// Tests of the staged file run over both its kinds: nameless where the file
// system allows (what the program asks for) and named (what every other file
// system gives), so the named one is tested on any disk, and the nameless one
// skipped, saying why, where the disk cannot make it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fs/fd.hpp"
#include "shell/updater/staged_executable.hpp"

namespace pellora::shell::updater {

inline bool makes_nameless_files(const std::string& folder) {
  return static_cast<bool>(fs::Fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)));
}

inline const auto kStagedFileKinds =
    ::testing::Values(StagedFileKind::NamelessWherePossible, StagedFileKind::Named);

inline void PrintTo(StagedFileKind kind, std::ostream* out) {
  *out << (kind == StagedFileKind::Named ? "named" : "nameless where possible");
}

inline std::string kind_name(const ::testing::TestParamInfo<StagedFileKind>& info) {
  return info.param == StagedFileKind::Named ? "Named" : "Nameless";
}

inline constexpr const char* kNoNamelessFiles =
    "this file system makes no nameless files (O_TMPFILE): the named kind's run covers it";

}  // namespace pellora::shell::updater
