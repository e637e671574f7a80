// Replacing a file whole or not at all, as the owner left it: the file a symbolic link points
// at is the one replaced, and its mode, owner and group stay.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tools {

// The file that writing to `path` would change: symbolic links followed to their end (a
// link to a file not yet there names that file). Empty, with `error` set, for a loop of links.
std::filesystem::path final_target(const std::filesystem::path& path, std::string& error);

// Writes `bytes` to a temporary file in the target's folder, syncs it, gives it the old file's
// mode, owner and group (or the umask's mode for a new file) and renames it over the target,
// then syncs the folder. False, with `error` saying why, and the old file as it was, otherwise.
bool replace_file(const std::filesystem::path& path, std::string_view bytes, std::string& error);

}  // namespace tools
