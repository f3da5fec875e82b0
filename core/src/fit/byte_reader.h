#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace pathwright::core::fit {

/// Thrown by ByteReader when a read would run past its bytes.
struct OutOfBytes : std::runtime_error {
    OutOfBytes() : std::runtime_error("read past the end of the bytes") {}
};

/// The one reader of FIT bytes: every read checks the bytes left first.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t pos = 0)
        : bytes_(bytes), pos_(pos > bytes.size() ? bytes.size() : pos) {}

    std::size_t pos() const { return pos_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t left() const { return bytes_.size() - pos_; }
    bool has(std::size_t n) const { return n <= bytes_.size() - pos_; }

    void need(std::size_t n) const {
        if (n > bytes_.size() - pos_) throw OutOfBytes();
    }
    void skip(std::size_t n) {
        need(n);
        pos_ += n;
    }
    void seek(std::size_t pos) {
        if (pos > bytes_.size()) throw OutOfBytes();
        pos_ = pos;
    }

    std::uint8_t u8() {
        need(1);
        return bytes_[pos_++];
    }
    std::uint16_t u16le() { return static_cast<std::uint16_t>(unsignedLe(2)); }
    std::uint32_t u32le() { return static_cast<std::uint32_t>(unsignedLe(4)); }

    /// An unsigned number of 1 to 8 bytes in the given byte order.
    std::uint64_t unsignedOf(std::size_t n, bool littleEndian) {
        return littleEndian ? unsignedLe(n) : unsignedBe(n);
    }
    std::uint64_t unsignedLe(std::size_t n) {
        need(n);
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;) v = (v << 8) | bytes_[pos_ + i];
        pos_ += n;
        return v;
    }
    std::uint64_t unsignedBe(std::size_t n) {
        need(n);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | bytes_[pos_ + i];
        pos_ += n;
        return v;
    }
    /// The next n bytes, without copying.
    std::span<const std::uint8_t> take(std::size_t n) {
        need(n);
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
};

}  // namespace pathwright::core::fit
