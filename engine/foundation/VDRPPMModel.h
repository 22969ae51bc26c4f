#pragma once
// PPM model (prediction by partial matching with information inheritance,
// binary-context and secondary escape estimation, a sub-allocator of 12-byte
// units) and its carry-less range coder.

#include <cstdint>
#include <memory>

namespace vdr {

class ppm_range_encoder {
 public:
  ppm_range_encoder(uint8_t* out, int64_t capacity) : out_(out), capacity_(capacity) {}

  void encode(uint32_t low_count, uint32_t high_count, uint32_t scale) {
    if (failed_) return;
    range_ /= scale;
    if (range_ == 0) {  // a total above the coder's precision: give up, never spin
      failed_ = true;
      return;
    }
    low_ += low_count * range_;
    range_ *= high_count - low_count;
    normalize();
  }
  void encode_shift(uint32_t low_count, uint32_t high_count, int shift) {
    if (failed_) return;
    range_ >>= shift;
    low_ += low_count * range_;
    range_ *= high_count - low_count;
    normalize();
  }
  void flush() {
    for (int i = 0; i < 4; ++i, low_ <<= 8) put(static_cast<uint8_t>(low_ >> 24));
  }
  // The output ran out of room or the coder lost its precision.
  bool failed() const { return failed_; }
  int64_t written() const { return position_; }

 private:
  static constexpr uint32_t kTop = 1u << 24, kBot = 1u << 15;
  void normalize() {
    while ((low_ ^ (low_ + range_)) < kTop || (range_ < kBot && ((range_ = (0u - low_) & (kBot - 1)), true))) {
      put(static_cast<uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  void put(uint8_t byte) {
    if (position_ < capacity_)
      out_[position_++] = byte;
    else
      failed_ = true;
  }

  uint8_t* out_;
  int64_t capacity_;
  int64_t position_ = 0;
  uint32_t low_ = 0, range_ = 0xFFFFFFFFu;
  bool failed_ = false;
};

class ppm_range_decoder {
 public:
  ppm_range_decoder(const uint8_t* in, int64_t size) : in_(in), size_(size) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next();
  }

  // The count below scale the code stands for; scale itself or more means
  // damaged data.
  uint32_t count(uint32_t scale) {
    range_ /= scale;
    if (range_ == 0) return scale;
    return (code_ - low_) / range_;
  }
  uint32_t shift_count(int shift) { return (code_ - low_) / (range_ >>= shift); }
  void remove_subrange(uint32_t low_count, uint32_t high_count) {
    low_ += range_ * low_count;
    range_ *= high_count - low_count;
    while ((low_ ^ (low_ + range_)) < kTop || (range_ < kBot && ((range_ = (0u - low_) & (kBot - 1)), true))) {
      code_ = (code_ << 8) | next();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

 private:
  static constexpr uint32_t kTop = 1u << 24, kBot = 1u << 15;
  // Past the end the coder reads -1, which sets every bit of the code.
  uint32_t next() { return position_ < size_ ? in_[position_++] : 0xFFFFFFFFu; }

  const uint8_t* in_;
  int64_t size_;
  int64_t position_ = 0;
  uint32_t low_ = 0, code_ = 0, range_ = 0xFFFFFFFFu;
};

class ppm_model {
 public:
  static constexpr int kMaxOrder = 16;

  ppm_model();
  ppm_model(const ppm_model&) = delete;
  ppm_model& operator=(const ppm_model&) = delete;
  ~ppm_model();

  // Takes memory_bytes of zeroed model memory; false when it cannot be had.
  bool allocate(uint32_t memory_bytes);
  void start(int max_order);

  // symbol -1 codes the end: an escape out of every context.
  void encode_symbol(ppm_range_encoder& rc, int symbol);
  // A byte, -1 at the end, -2 for damaged data.
  int decode_symbol(ppm_range_decoder& rc);

 private:
  struct State;
  struct Context;
  struct See {
    uint16_t Summ;
    uint8_t Shift;
    uint8_t Count;
  };
  static constexpr int kNumIndexes = 38;

  // Sub-allocator.
  uint8_t* ptr(uint32_t ref) const { return base_.get() + ref; }
  uint32_t ref(const void* p) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - base_.get()); }
  Context* ctx(uint32_t r) const { return reinterpret_cast<Context*>(ptr(r)); }
  State* stats(const Context* c) const;
  Context* suffix(const Context* c) const;
  void insert_node(void* node, unsigned index);
  void* remove_node(unsigned index);
  void split_block(void* p, unsigned old_index, unsigned new_index);
  void glue_free_blocks();
  void* alloc_units_rare(unsigned index);
  void* alloc_units(unsigned index);
  void* alloc_context();
  void* shrink_units(void* old_ptr, unsigned old_nu, unsigned new_nu);

  // Model.
  void restart();
  void start_chain();
  Context* create_successors(bool skip);
  void update_model();
  void rescale();
  void next_context();
  void update1();
  void update1_0();
  void update_bin();
  void update2();
  See* make_esc_freq(unsigned num_masked, uint32_t& esc_freq);
  uint16_t& bin_summ();
  static void see_update(See* see);

  struct heap_free {
    void operator()(uint8_t* p) const noexcept;
  };
  std::unique_ptr<uint8_t[], heap_free> base_;
  uint32_t size_ = 0, align_offset_ = 0;
  uint32_t text_ = 0, units_start_ = 0, lo_unit_ = 0, hi_unit_ = 0;
  uint32_t free_list_[kNumIndexes] = {};
  uint32_t glue_count_ = 0;

  Context* min_context_ = nullptr;
  Context* max_context_ = nullptr;
  State* found_state_ = nullptr;
  unsigned order_fall_ = 0, init_esc_ = 0, prev_success_ = 0, max_order_ = 0, hi_bits_flag_ = 0;
  int32_t run_length_ = 0, init_rl_ = 0;

  uint8_t indx2units_[kNumIndexes];
  uint8_t units2indx_[128];
  uint8_t ns2indx_[256], ns2bsindx_[256], hb2flag_[256];
  See dummy_see_{};
  See see_[25][16];
  uint16_t bin_summ_[128][64];
};

}  // namespace vdr
