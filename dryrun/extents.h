// The bytes of one file as the dry run sees them: a piece table. Each
// extent says where a stretch of the file comes from (an original file on
// disk at an offset, the bytes the dry run keeps, zeros, or bytes it did
// not keep), so that a file of any size is a few references, whatever the
// run copies in it and between files.
//
// Contract:
// - The extents cover the file from 0 to its size, one after another,
//   with no gap; an extent is never empty.
// - Neighbouring extents that continue each other (the same origin, the
//   next bytes of it; any two of zeros, any two of lost bytes) are one.
// - Most files are one extent from 0 (a piece of a split, a file not yet
//   written): that one is kept in the record, and a map is made only for a
//   file of two or more.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "host/host.h"

namespace tresk::check {

enum class Origin : uint8_t {
  disk,   // an original file, `original`, from `from` on
  kept,   // the dry run's kept bytes, from `from` on
  zeros,  // a hole
  lost,   // bytes the dry run did not keep; read as zeros
};

struct Extent {
  file_size length = 0;
  file_pos from = 0;
  uint32_t original = 0;  // disk: which original file
  Origin origin = Origin::zeros;
};

// An extent and where it stands (in a file, or in a list of pieces).
struct Piece {
  file_pos start;
  Extent extent;
};
using Pieces = std::vector<Piece>;

// True when `second` continues `first`: the two are one extent.
bool follows(const Extent& first, const Extent& second);
// The part of `pieces` from `from` on, `count` bytes, standing from 0.
Pieces cut(const Pieces& pieces, file_size from, file_size count);

class Extents {
 public:
  // The file as `whole` alone, or empty.
  void reset(const Extent& whole = Extent{});
  file_size size() const { return size_; }
  size_t count() const { return more_ ? more_->size() : first_.length != 0; }
  // The extents of `count` bytes from `at`, standing from 0; cut at the end.
  Pieces pieces(file_pos at, file_size count) const;
  // The extent that holds byte `at`, from `at` on; false behind the end.
  bool extent_at(file_pos at, Extent& rest) const;
  // Each extent in order, until `look` returns false.
  void each(const std::function<bool(file_pos start, const Extent& extent)>& look) const;
  // Writes the `count` bytes of `pieces` at `at`; writing behind the end
  // leaves zeros from the end to `at`. The file grows to cover them.
  void put(file_pos at, const Pieces& pieces, file_size count);
  // Each run of two or more neighbouring extents shorter than `shorter`,
  // none lost, from the one in front of `at` to the one that holds `end`,
  // is handed to `join` (where it starts, its length); where join sets an
  // extent and returns true, that one extent takes the run's place.
  void join_short(
      file_pos at, file_pos end, file_size shorter,
      const std::function<bool(file_pos start, file_size length, Extent& joined)>& join);

 private:
  using Map = std::map<file_pos, Extent>;  // by start
  Map& many();
  static void split_at(Map& extents, file_pos at);
  static void insert(Map& extents, file_pos at, const Extent& extent);

  Extent first_;               // the only extent while `more_` is empty; none when length 0
  std::unique_ptr<Map> more_;  // every extent, once there are two or more
  file_size size_ = 0;
};

}  // namespace tresk::check
