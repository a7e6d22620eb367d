// src/core/codec/node_store.h
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quelt_core::codec {

// The nodes of a parsed text, in fixed blocks: growing never copies what is
// already stored, so a large file peaks at its nodes' size rather than three
// times it while a single array doubles, and a stored node never moves.
template <class T>
class NodeStore {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const T& operator[](std::size_t i) const { return blocks_[i / block_size][i % block_size]; }
    T& operator[](std::size_t i) { return blocks_[i / block_size][i % block_size]; }

    T& push_back(const T& value) {
        if (size_ % block_size == 0) blocks_.push_back(std::make_unique_for_overwrite<T[]>(block_size));
        T& slot = blocks_.back()[size_ % block_size];
        slot = value;
        ++size_;
        return slot;
    }

private:
    static constexpr std::size_t block_size = 1024;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace quelt_core::codec
