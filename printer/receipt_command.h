// quintavo-sales receipt N [FOLDER] [--text]: sale N's receipt again, to the lane's printer or
// as the paper reads to standard output.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace prn {

// `args` after the command's name; the site file names the printer. The exit status.
int receipt_command(int argc, char** argv, const std::filesystem::path& site_file,
                    uid_t trusted_owner);

}  // namespace prn
