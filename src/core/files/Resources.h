// Read-only data shipped with the program: sounds, catalogues, icons. An installed program
// reads them from <prefix>/share/dictova beside its <prefix>/bin; one run from the build tree
// reads the checkout's resources folder; tests and packagers may name another folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dictova::Resources {

// The folder resources are read from, the first of: the folder set for testing; the
// environment variable DICTOVA_RESOURCES_DIR (an absolute path); <prefix>/share/dictova when
// the program runs from <prefix>/bin; the checkout's resources folder the program was built
// from; the configured install data folder. None when no candidate exists.
std::optional<std::filesystem::path> resourceFolder();

// The regular file `name`.`extension` inside `subfolder` of the resource folder, e.g.
// pathForResource("startRecording", "mp3", "sounds"). None when it does not exist, or when a
// part of the name would leave its folder ("..", "/").
std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                     std::string_view extension,
                                                     std::string_view subfolder = {});

// The whole content of a resource file, read as bytes. None when it cannot be opened or a
// read fails part way, so a caller never works on a cut-off catalogue.
std::optional<std::string> readFile(const std::filesystem::path& file);

// readFile of pathForResource(name, extension, subfolder); none when either finds nothing.
std::optional<std::string> readResource(std::string_view name, std::string_view extension,
                                        std::string_view subfolder = {});

// Overrides every other candidate until reset with std::nullopt.
void setResourceFolderForTesting(std::optional<std::filesystem::path> folder);

}  // namespace dictova::Resources
