#pragma once

#include <filesystem>

namespace dictova::FileMoves {

// Renames `from` to `to` without ever replacing an existing `to` (fails with EEXIST). Both
// must be on one file system. Throws std::filesystem::filesystem_error.
void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the regular file `from` to `to` so that `to` appears whole or not at all: the data
// goes to a temporary name in the destination folder first. Never replaces an existing `to`.
// Throws std::filesystem::filesystem_error; nothing is left behind on failure.
void copyFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves the regular file `from` to `to`, also across file systems (copy, then remove the
// source), never replacing an existing `to`. On failure the source stays where it was.
// Throws std::filesystem::filesystem_error.
void moveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace dictova::FileMoves
