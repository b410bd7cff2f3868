// A bounded keyed store that drops its oldest entries first: the render
// caches (kept turns, turns seen once, kept text boxes) keep at most so
// many entries and, where entries have a size, so much of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace gh::render {

template <class Key, class Value>
class OldestFirst {
 public:
  explicit OldestFirst(size_t max_count, size_t max_weight = SIZE_MAX)
      : max_count_(max_count), max_weight_(max_weight) {}

  const Value* find(const Key& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second.value;
  }
  // Adds `key` as the newest entry, then drops the oldest while over either
  // bound; false (and nothing changed) if the key is there already.
  bool add(const Key& key, Value value, size_t weight = 0) {
    if (!entries_.emplace(key, Entry{std::move(value), weight}).second) return false;
    order_.push_back(key);
    weight_ += weight;
    while (order_.size() > max_count_ || weight_ > max_weight_) {
      const auto oldest = entries_.find(order_.front());
      weight_ -= oldest->second.weight;
      entries_.erase(oldest);
      order_.pop_front();
    }
    return true;
  }

 private:
  struct Entry {
    Value value;
    size_t weight;
  };
  size_t max_count_, max_weight_;
  std::map<Key, Entry> entries_;
  std::deque<Key> order_;  // oldest first
  size_t weight_ = 0;
};

}  // namespace gh::render
