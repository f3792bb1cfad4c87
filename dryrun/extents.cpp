#include "dryrun/extents.h"

#include <algorithm>

namespace tresk::check {

bool follows(const Extent& first, const Extent& second) {
  if (first.origin != second.origin) return false;
  if (first.origin == Origin::zeros || first.origin == Origin::lost) return true;
  return first.original == second.original &&
         first.from + static_cast<file_pos>(first.length) == second.from;
}

Pieces cut(const Pieces& pieces, file_size from, file_size count) {
  Pieces part;
  const file_pos first = static_cast<file_pos>(from);
  const file_pos end = first + static_cast<file_pos>(count);
  for (const Piece& piece : pieces) {
    const file_pos start = piece.start;
    const file_pos stop = start + static_cast<file_pos>(piece.extent.length);
    if (stop <= first || start >= end) continue;
    const file_pos a = std::max(first, start);
    const file_pos b = std::min(end, stop);
    Extent extent = piece.extent;
    extent.length = static_cast<file_size>(b - a);
    extent.from += a - start;
    part.push_back({a - first, extent});
  }
  return part;
}

void Extents::reset(const Extent& whole) {
  more_.reset();
  first_ = whole;
  size_ = whole.length;
}

Pieces Extents::pieces(file_pos at, file_size count) const {
  Pieces found;
  const file_pos end = at + static_cast<file_pos>(count);
  const auto add = [&](file_pos start, const Extent& extent) {
    const file_pos stop = start + static_cast<file_pos>(extent.length);
    if (stop <= at) return;
    const file_pos from = std::max(at, start);
    const file_pos to = std::min(end, stop);
    Extent part = extent;
    part.length = static_cast<file_size>(to - from);
    part.from += from - start;
    found.push_back({from - at, part});
  };
  if (!more_) {
    if (first_.length != 0 && at < end) add(0, first_);
    return found;
  }
  auto it = more_->upper_bound(at);
  if (it != more_->begin()) --it;
  for (; it != more_->end() && it->first < end; ++it) add(it->first, it->second);
  return found;
}

bool Extents::extent_at(file_pos at, Extent& rest) const {
  if (at < 0 || at >= static_cast<file_pos>(size_)) return false;
  file_pos start = 0;
  if (more_) {
    auto it = std::prev(more_->upper_bound(at));
    start = it->first;
    rest = it->second;
  } else {
    rest = first_;
  }
  rest.length -= static_cast<file_size>(at - start);
  rest.from += at - start;
  return true;
}

void Extents::each(const std::function<bool(file_pos, const Extent&)>& look) const {
  if (!more_) {
    if (first_.length != 0) (void)look(0, first_);
    return;
  }
  for (const auto& [start, extent] : *more_)
    if (!look(start, extent)) return;
}

Extents::Map& Extents::many() {
  if (!more_) {
    more_ = std::make_unique<Map>();
    if (first_.length != 0) more_->emplace(0, first_);
    first_ = Extent{};
  }
  return *more_;
}

void Extents::split_at(Map& extents, file_pos at) {
  auto it = extents.upper_bound(at);
  if (it == extents.begin()) return;
  --it;
  const file_pos start = it->first;
  const file_pos stop = start + static_cast<file_pos>(it->second.length);
  if (start == at || at >= stop) return;
  Extent tail = it->second;
  tail.length = static_cast<file_size>(stop - at);
  tail.from += at - start;
  it->second.length = static_cast<file_size>(at - start);
  extents.emplace_hint(std::next(it), at, tail);
}

void Extents::insert(Map& extents, file_pos at, const Extent& extent) {
  auto next = extents.lower_bound(at);
  auto placed = next;
  if (next != extents.begin()) {
    auto previous = std::prev(next);
    if (previous->first + static_cast<file_pos>(previous->second.length) == at &&
        follows(previous->second, extent)) {
      previous->second.length += extent.length;
      placed = previous;
    }
  }
  if (placed == next) placed = extents.emplace_hint(next, at, extent);
  next = std::next(placed);
  if (next != extents.end() &&
      placed->first + static_cast<file_pos>(placed->second.length) == next->first &&
      follows(placed->second, next->second)) {
    placed->second.length += next->second.length;
    extents.erase(next);
  }
}

void Extents::put(file_pos at, const Pieces& pieces, file_size count) {
  const file_pos end = at + static_cast<file_pos>(count);
  if (count == 0) return;
  if (!more_ && pieces.size() == 1 && pieces[0].start == 0) {
    const Extent& extent = pieces[0].extent;
    if (at == 0 && static_cast<file_size>(end) >= size_) {
      // The whole file anew, as one extent.
      first_ = extent;
      size_ = static_cast<file_size>(end);
      return;
    }
    if (at == static_cast<file_pos>(size_) && first_.length != 0 && follows(first_, extent)) {
      first_.length += extent.length;
      size_ = static_cast<file_size>(end);
      return;
    }
  }
  Map& extents = many();
  if (at > static_cast<file_pos>(size_)) {
    // Writing behind the end leaves a hole of zeros.
    const file_pos old_end = static_cast<file_pos>(size_);
    insert(extents, old_end, Extent{static_cast<file_size>(at - old_end), 0, 0, Origin::zeros});
    size_ = static_cast<file_size>(at);
  }
  split_at(extents, at);
  split_at(extents, end);
  extents.erase(extents.lower_bound(at), extents.lower_bound(end));
  for (const Piece& piece : pieces) insert(extents, at + piece.start, piece.extent);
  size_ = std::max(size_, static_cast<file_size>(end));
}

void Extents::join_short(
    file_pos at, file_pos end, file_size shorter,
    const std::function<bool(file_pos start, file_size length, Extent& joined)>& join) {
  if (!more_) return;
  Map& extents = *more_;
  const auto short_one = [&](const Extent& extent) {
    return extent.length < shorter && extent.origin != Origin::lost;
  };
  auto it = extents.upper_bound(at);
  if (it != extents.begin()) --it;
  if (it != extents.begin()) --it;  // a short neighbour in front joins too
  while (it != extents.end() && it->first <= end) {
    if (!short_one(it->second)) {
      ++it;
      continue;
    }
    auto last = std::next(it);
    file_size length = it->second.length;
    while (last != extents.end() && short_one(last->second)) {
      length += last->second.length;
      ++last;
    }
    Extent joined;
    if (std::next(it) == last || !join(it->first, length, joined)) {
      it = last;
      continue;
    }
    const file_pos start = it->first;
    extents.erase(it, last);
    it = std::next(extents.emplace(start, joined).first);
  }
}

}  // namespace tresk::check
