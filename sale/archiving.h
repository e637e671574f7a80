// The archive's work as the sale screens run it: in slices inside a chirp's tones, so a sale is
// kept while the cashier hears the key's acknowledgement, and the screens keep their times.
#pragma once

#include "archive/archive.h"
#include "console/console.h"
#include "core/chirp.h"

namespace qv {

class ArchiveSlices final : public con::SlicedWork {
 public:
  explicit ArchiveSlices(arc::Archiving& archiving) : archiving_(archiving) {}
  bool done() const override { return archiving_.done(); }
  void step() override { archiving_.step(); }

 private:
  arc::Archiving& archiving_;
};

// The chirp with the archiving of `dir` done inside it (what is left after it, after it); the
// outcome.
inline arc::Result chirp_archiving(con::Console& con, const std::filesystem::path& dir,
                                   arc::Options options) {
  arc::Archiving archiving(dir, std::move(options));
  ArchiveSlices slices(archiving);
  play(con, kChirp, slices);
  return archiving.finish();
}

}  // namespace qv
