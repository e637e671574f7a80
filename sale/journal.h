// The sale journal's life: a new sale never starts on an old journal.
#pragma once

#include <filesystem>

namespace qv {

// Deletes the journal (a missing one is no error); one that cannot be deleted is emptied.
// False when it can be neither deleted nor emptied.
bool clear_journal(const std::filesystem::path& journal);

}  // namespace qv
