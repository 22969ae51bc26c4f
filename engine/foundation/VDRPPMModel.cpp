/*
 * Predicts each byte from the bytes before it and codes it through a range coder, adapting after
 * every symbol. Contexts are linked by Suffix from longer to shorter; a symbol unknown in one
 * context costs an escape and is tried in the next shorter one. Contexts, symbol arrays and recent
 * text share one arena addressed by 32-bit offsets, and restart() empties the model when that
 * arena is full. allocate() must succeed and start() must run before coding. Encoder and decoder
 * have to change the model in exactly the same order, or the rest of the stream decodes wrongly.
 */
#include "engine/foundation/VDRPPMModel.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vdr {

namespace {

// The update methods rescale once a frequency passes this; with steps of 4 it reaches 128 at most
// before that, which fits the byte.
constexpr unsigned kMaxFreq = 124;
constexpr uint32_t kUnitSize = 12;
// One-symbol contexts use 14-bit probabilities, so kBinScale is 16384.
constexpr int kIntBits = 7, kPeriodBits = 7, kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

constexpr uint32_t u2b(uint32_t units) { return units * kUnitSize; }
// Divides by 128 after adding 32, so 8594 gives 67. A hit moves that estimate to 8594 + 128 - 67 =
// 8655 and a miss to 8527. The steps fade out near the ends, which keeps an estimate above 0 and
// below kBinScale, so both outcomes retain a range.
constexpr unsigned get_mean(unsigned summ) { return (summ + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

// Free blocks while they are being glued: the stamp overlays a context's
// symbol count or a state's symbol and frequency, both never zero in use.
struct Node {
  uint16_t Stamp;
  uint16_t NU;
  uint32_t Next;
  uint32_t Prev;
};
// A free block can be as small as one unit, so the node must fit in it.
static_assert(sizeof(Node) == kUnitSize);

}  // namespace

// The successor is split into halves to keep the struct at 6 bytes, two states to a unit. Its
// value is 0 for none, an offset into the text while the next context has not been built, or the
// offset of a context, which lies above the text.
struct ppm_model::State {
  uint8_t Symbol;
  uint8_t Freq;
  uint16_t SuccessorLow;
  uint16_t SuccessorHigh;

  uint32_t successor() const { return SuccessorLow | (static_cast<uint32_t>(SuccessorHigh) << 16); }
  void set_successor(uint32_t v) {
    SuccessorLow = static_cast<uint16_t>(v & 0xFFFF);
    SuccessorHigh = static_cast<uint16_t>(v >> 16);
  }
};

// A context with one symbol keeps its state in place of SummFreq and Stats.
struct ppm_model::Context {
  uint16_t NumStats;
  // The total range for coding in this context; what it exceeds the sum of the Freq values by is
  // the escape's share.
  uint16_t SummFreq;
  uint32_t Stats;
  uint32_t Suffix;

  // The state covers SummFreq and Stats completely, so it must be copied out before either of them
  // is written.
  State* one_state() { return reinterpret_cast<State*>(&SummFreq); }
};

void ppm_model::heap_free::operator()(uint8_t* p) const noexcept { std::free(p); }

ppm_model::ppm_model() {
  static_assert(sizeof(State) == 6 && sizeof(Context) == kUnitSize);
  // Size classes grow by 1, 2, 3 and then 4 units, with four classes for each of the first three
  // steps: 1 to 4, 6 to 12, 15 to 24, then 28 and up. units2indx_[n - 1] rounds up, so 5 units map
  // to class 4, which holds 6.
  for (unsigned i = 0, k = 0; i < kNumIndexes; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    do units2indx_[k++] = static_cast<uint8_t>(i);
    while (--step);
    indx2units_[i] = static_cast<uint8_t>(k);
  }
  // Indexed by the suffix context's symbol count minus 1: counts 1, 2, 3 to 11, and 12 or more
  // give 0, 2, 4 and 6. The values are even to leave bit 0 for prev_success_.
  ns2bsindx_[0] = 0 << 1;
  ns2bsindx_[1] = 1 << 1;
  std::memset(ns2bsindx_ + 2, 2 << 1, 9);
  std::memset(ns2bsindx_ + 11, 3 << 1, 256 - 11);
  unsigned i = 0;
  for (; i < 3; ++i) ns2indx_[i] = static_cast<uint8_t>(i);
  // Each group is one entry wider than the last: index 3 gives 3, 4 and 5 give 4, 6 to 8 give 5.
  // Index 255 ends at 24, the last row of see_.
  for (unsigned m = i, k = 1; i < 256; ++i) {
    ns2indx_[i] = static_cast<uint8_t>(m);
    if (--k == 0) k = (++m) - 2;
  }
  std::memset(hb2flag_, 0, 0x40);
  std::memset(hb2flag_ + 0x40, 8, 0x100 - 0x40);
  // With Shift already at kPeriodBits, see_update() leaves this record alone.
  dummy_see_.Shift = kPeriodBits;
  dummy_see_.Summ = 0;
  dummy_see_.Count = 64;
}

ppm_model::~ppm_model() = default;

// The old arena is released first, so after a failure the model has none and must not be started.
bool ppm_model::allocate(uint32_t memory_bytes) {
  base_.reset();
  // Offset 0 stands for "none"; the alignment keeps units on 4-byte
  // boundaries, and one unit past the end holds the gluing sentinel.
  align_offset_ = 4 - (memory_bytes & 3);
  void* p = std::calloc(static_cast<size_t>(align_offset_) + memory_bytes + kUnitSize, 1);
  if (!p) return false;
  base_.reset(static_cast<uint8_t*>(p));
  size_ = memory_bytes;
  return true;
}

ppm_model::State* ppm_model::stats(const Context* c) const { return reinterpret_cast<State*>(ptr(c->Stats)); }

ppm_model::Context* ppm_model::suffix(const Context* c) const { return c->Suffix ? ctx(c->Suffix) : nullptr; }

// The link to the next free block is kept in the first four bytes of the block itself.
void ppm_model::insert_node(void* node, unsigned index) {
  *static_cast<uint32_t*>(node) = free_list_[index];
  free_list_[index] = ref(node);
}

// The list must not be empty; callers test free_list_ first.
void* ppm_model::remove_node(unsigned index) {
  auto* node = reinterpret_cast<uint32_t*>(ptr(free_list_[index]));
  free_list_[index] = *node;
  return node;
}

// Keeps the front of the block and frees the tail. Cutting 8 units down to 1 leaves 7, which is no
// class size, so the tail becomes blocks of 6 and 1. The second piece has at most 3 units, and for
// these sizes the class is the unit count minus 1.
void ppm_model::split_block(void* p, unsigned old_index, unsigned new_index) {
  unsigned nu = indx2units_[old_index] - indx2units_[new_index];
  auto* rest = static_cast<uint8_t*>(p) + u2b(indx2units_[new_index]);
  unsigned i = units2indx_[nu - 1];
  if (indx2units_[i] != nu) {
    unsigned k = indx2units_[--i];
    insert_node(rest + u2b(k), nu - k - 1);
  }
  insert_node(rest, i);
}

// Joins neighbouring free blocks so that larger requests can be met again. While it runs, Stamp 0
// marks a block as free.
void ppm_model::glue_free_blocks() {
  const uint32_t head = align_offset_ + size_;
  auto node = [this](uint32_t r) { return reinterpret_cast<Node*>(ptr(r)); };
  uint32_t n = head;
  // Gluing is slow, so it runs again only after 255 requests have found no free block of a larger
  // class either.
  glue_count_ = 255;

  // One doubly linked list of every free block.
  for (unsigned i = 0; i < kNumIndexes; ++i) {
    const uint16_t nu = indx2units_[i];
    uint32_t next = free_list_[i];
    free_list_[i] = 0;
    while (next != 0) {
      Node* current = node(next);
      // The list link shares its bytes with Stamp and NU, so it is read before they are set.
      const uint32_t following = *reinterpret_cast<const uint32_t*>(current);
      current->Next = n;
      node(n)->Prev = next;
      n = next;
      next = following;
      current->Stamp = 0;
      current->NU = nu;
    }
  }
  // A nonzero stamp on the sentinel stops merging at the end of the arena.
  node(head)->Stamp = 1;
  node(head)->Next = n;
  node(n)->Prev = head;
  // The unused gap may hold zeros that would look like a free block. With no gap, lo_unit_ is the
  // start of a unit that may be in use and must not be overwritten.
  if (lo_unit_ != hi_unit_) node(lo_unit_)->Stamp = 1;

  // Merge each free block with the free blocks that follow it in memory.
  while (n != head) {
    Node* current = node(n);
    uint32_t nu = current->NU;
    for (;;) {
      Node* neighbour = node(n + u2b(nu));
      // The merged size must still fit the 16-bit NU.
      if (neighbour->Stamp != 0 || nu + neighbour->NU >= 0x10000) break;
      nu += neighbour->NU;
      node(neighbour->Prev)->Next = neighbour->Next;
      node(neighbour->Next)->Prev = neighbour->Prev;
      current->NU = static_cast<uint16_t>(nu);
    }
    // Read after merging, because the block that followed in the list may have just been absorbed.
    n = current->Next;
  }

  // Back into the free lists by size.
  for (n = node(head)->Next; n != head;) {
    Node* current = node(n);
    const uint32_t next = current->Next;
    // Read before insert_node() writes its link over Stamp and NU.
    unsigned nu = current->NU;
    uint8_t* block = reinterpret_cast<uint8_t*>(current);
    // The largest class holds 128 units: a block of 270 becomes 128, 128, 12 and 2.
    for (; nu > 128; nu -= 128, block += u2b(128)) insert_node(block, kNumIndexes - 1);
    unsigned i = units2indx_[nu - 1];
    if (indx2units_[i] != nu) {
      unsigned k = indx2units_[--i];
      insert_node(block + u2b(k), nu - k - 1);
    }
    insert_node(block, i);
    n = next;
  }
}

// Reached when the wanted class is empty and the gap is too small. It glues if due, then splits a
// block of a larger class, and last takes space from between the text and the units. Null means
// the arena is full, and update_model() answers that with restart().
void* ppm_model::alloc_units_rare(unsigned index) {
  if (glue_count_ == 0) {
    glue_free_blocks();
    if (free_list_[index] != 0) return remove_node(index);
  }
  unsigned i = index;
  do {
    if (++i == kNumIndexes) {
      const uint32_t bytes = u2b(indx2units_[index]);
      --glue_count_;
      // The strict comparison keeps text_ below units_start_.
      if (units_start_ - text_ > bytes) {
        units_start_ -= bytes;
        return ptr(units_start_);
      }
      return nullptr;
    }
  } while (free_list_[i] == 0);
  void* block = remove_node(i);
  split_block(block, i, index);
  return block;
}

// Symbol arrays grow up from the low end of the gap, while alloc_context() takes single units from
// its high end.
void* ppm_model::alloc_units(unsigned index) {
  if (free_list_[index] != 0) return remove_node(index);
  const uint32_t bytes = u2b(indx2units_[index]);
  if (bytes <= hi_unit_ - lo_unit_) {
    void* block = ptr(lo_unit_);
    lo_unit_ += bytes;
    return block;
  }
  return alloc_units_rare(index);
}

void* ppm_model::alloc_context() {
  // The gap is always a whole number of units, so a nonempty gap has room for one.
  if (hi_unit_ != lo_unit_) {
    hi_unit_ -= kUnitSize;
    return ptr(hi_unit_);
  }
  if (free_list_[0] != 0) return remove_node(0);
  return alloc_units_rare(0);
}

// The block may move, so the caller must store the returned pointer. A free block of the right
// size is preferred, since the old one then stays whole; otherwise the tail is split off in place.
void* ppm_model::shrink_units(void* old_ptr, unsigned old_nu, unsigned new_nu) {
  const unsigned i0 = units2indx_[old_nu - 1];
  const unsigned i1 = units2indx_[new_nu - 1];
  if (i0 == i1) return old_ptr;
  if (free_list_[i1] != 0) {
    void* block = remove_node(i1);
    std::memcpy(block, old_ptr, u2b(new_nu));
    insert_node(old_ptr, i0);
    return block;
  }
  split_block(old_ptr, i0, i1);
  return old_ptr;
}

void ppm_model::start(int max_order) {
  max_order_ = static_cast<unsigned>(max_order);
  restart();
}

void ppm_model::restart() {
  std::memset(free_list_, 0, sizeof(free_list_));
  text_ = align_offset_;
  hi_unit_ = text_ + size_;
  // About one eighth of the arena is left for text and the rest goes to units: of 2 MiB, 1834980
  // bytes are units and 262172 are text.
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;

  order_fall_ = max_order_;
  // Negative until enough predictions succeed in a row: order 5 starts at -6 and order 16 at -13.
  // bin_summ() uses only the sign.
  run_length_ = init_rl_ = -static_cast<int32_t>(max_order_ < 12 ? max_order_ : 12) - 1;
  prev_success_ = 0;

  hi_unit_ -= kUnitSize;
  min_context_ = max_context_ = ctx(hi_unit_);
  min_context_->Suffix = 0;
  min_context_->NumStats = 256;
  // The 256 symbols count 1 each, and the extra 1 is the escape that ends the stream.
  min_context_->SummFreq = 256 + 1;
  found_state_ = reinterpret_cast<State*>(ptr(lo_unit_));
  min_context_->Stats = lo_unit_;
  lo_unit_ += u2b(256 / 2);
  for (unsigned i = 0; i < 256; ++i) {
    State* s = &found_state_[i];
    s->Symbol = static_cast<uint8_t>(i);
    s->Freq = 1;
    s->set_successor(0);
  }
  start_chain();
  for (unsigned i = 0; i < 128; ++i)
    for (unsigned k = 0; k < 8; ++k) {
      // Row i serves frequency i + 1, and rarer symbols start with a larger escape share: the
      // first entry is 16384 - 15581 / 2 = 8594.
      const auto value = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
      for (unsigned m = 0; m < 64; m += 8) bin_summ_[i][k + m] = value;
    }
  for (unsigned i = 0; i < 25; ++i)
    for (auto& see : see_[i]) {
      see.Shift = kPeriodBits - 4;
      // Scaled by Shift, so the first escape frequency read from row i is 5 * i + 10.
      see.Summ = static_cast<uint16_t>((5 * i + 10) << see.Shift);
      see.Count = 4;
    }
}

// The coded text counts as preceded by zero bytes: above the order-0 context
// stands a chain of one-symbol contexts, one per order, each predicting a
// zero and leading to the next; the top one leads to itself, as a run of
// zeros at the highest order does. Coding starts at the top of the chain.
void ppm_model::start_chain() {
  Context* below = min_context_;
  State* leading = found_state_;
  for (unsigned order = 1; order <= max_order_; ++order) {
    // Taken without a check: the gap just laid out must hold max_order_ units.
    hi_unit_ -= kUnitSize;
    Context* c = ctx(hi_unit_);
    c->NumStats = 1;
    c->Suffix = ref(below);
    State* s = c->one_state();
    s->Symbol = 0;
    s->Freq = 1;
    leading->set_successor(ref(c));
    below = c;
    leading = s;
  }
  leading->set_successor(ref(below));
  min_context_ = max_context_ = below;
  // Zero means the current context has the highest order; each escape to a shorter context adds 1.
  order_fall_ = 0;
}

// Builds the contexts that a successor into the text has so far only promised. It collects the
// states along the suffix chain that share this text pointer, then makes a one-symbol context for
// each. With skip set, found_state_ is left out and the caller links it. Returns the longest
// context, or null when the arena is full.
ppm_model::Context* ppm_model::create_successors(bool skip) {
  Context* c = min_context_;
  const uint32_t up_branch = found_state_->successor();
  State* ps[kMaxOrder + 1];
  unsigned num_ps = 0;
  if (!skip) ps[num_ps++] = found_state_;

  while (c->Suffix) {
    c = suffix(c);
    State* s;
    if (c->NumStats != 1) {
      // The search needs no end test, because a symbol in a context is also present in its suffix
      // contexts.
      for (s = stats(c); s->Symbol != found_state_->Symbol; ++s) {
      }
    } else {
      s = c->one_state();
    }
    const uint32_t successor = s->successor();
    // A different successor is a context that already exists, and the new ones are chained on top
    // of it.
    if (successor != up_branch) {
      c = ctx(successor);
      break;
    }
    ps[num_ps++] = s;
  }
  if (num_ps == 0) return c;

  State up_state;
  // The text byte at the pointer is the symbol that followed, and the new state points one byte
  // further on.
  up_state.Symbol = *ptr(up_branch);
  up_state.set_successor(up_branch + 1);
  if (c->NumStats == 1) {
    up_state.Freq = c->one_state()->Freq;
  } else {
    State* s;
    for (s = stats(c); s->Symbol != up_state.Symbol; ++s) {
    }
    // Estimates a starting frequency from the symbol's share in the shorter context. With SummFreq
    // 40 and 6 symbols, a Freq of 5 gives 1, 9 gives 2 and 21 gives 3.
    const uint32_t cf = s->Freq - 1u;
    const uint32_t s0 = c->SummFreq - c->NumStats - cf;
    up_state.Freq =
        static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  }
  // Goes from the shortest new context to the longest, because each one is the Suffix of the next.
  do {
    auto* child = static_cast<Context*>(alloc_context());
    if (!child) return nullptr;
    child->NumStats = 1;
    *child->one_state() = up_state;
    child->Suffix = ref(c);
    ps[--num_ps]->set_successor(ref(child));
    c = child;
  } while (num_ps != 0);
  return c;
}

// Teaches the model the symbol just coded: it strengthens it in the next shorter context, adds it
// to the longer contexts that escaped, and moves to the context for the next symbol. If memory
// runs out it restarts, which the decoder does after the same symbol.
void ppm_model::update_model() {
  const uint8_t symbol = found_state_->Symbol;
  const unsigned found_freq = found_state_->Freq;
  uint32_t f_successor = found_state_->successor();

  if (found_freq < kMaxFreq / 4 && min_context_->Suffix != 0) {
    Context* c = suffix(min_context_);
    if (c->NumStats == 1) {
      State* s = c->one_state();
      if (s->Freq < 32) ++s->Freq;
    } else {
      State* s = stats(c);
      if (s->Symbol != symbol) {
        do ++s;
        while (s->Symbol != symbol);
        if (s[0].Freq >= s[-1].Freq) {
          std::swap(s[0], s[-1]);
          --s;
        }
      }
      // The limit keeps this side update below kMaxFreq, so no rescale is needed here.
      if (s->Freq < kMaxFreq - 9) {
        s->Freq += 2;
        c->SummFreq += 2;
      }
    }
  }

  // At the highest order no context escaped, so only the successor is missing.
  if (order_fall_ == 0) {
    min_context_ = max_context_ = create_successors(true);
    if (!min_context_) return restart();
    found_state_->set_successor(ref(min_context_));
    return;
  }

  *ptr(text_++) = symbol;
  uint32_t successor = text_;
  if (text_ >= units_start_) return restart();

  if (f_successor) {
    // Text lies below all units, so an offset up to text_ cannot be a context.
    if (f_successor <= successor) {  // still a pointer into the text: make the context
      Context* cs = create_successors(false);
      if (!cs) return restart();
      f_successor = ref(cs);
    }
    if (--order_fall_ == 0) {
      // The next context has the highest order, so the added states lead straight to it and not
      // into the text.
      successor = f_successor;
      text_ -= (max_context_ != min_context_);
    }
  } else {
    // The symbol had no successor yet: it now points into the text, and coding goes on from the
    // current context.
    found_state_->set_successor(successor);
    f_successor = ref(min_context_);
  }

  const unsigned ns = min_context_->NumStats;
  const uint32_t s0 = min_context_->SummFreq - ns - (found_freq - 1);

  for (Context* c = max_context_; c != min_context_; c = suffix(c)) {
    unsigned ns1 = c->NumStats;
    if (ns1 != 1) {
      // An even count fills the last unit. The array moves only if one more unit needs a new
      // class: 8 symbols move from 4 units to a block of 6, while 10 symbols already sit in such a
      // block and stay.
      if ((ns1 & 1) == 0) {
        const unsigned old_nu = ns1 >> 1;
        const unsigned i = units2indx_[old_nu - 1];
        if (i != units2indx_[old_nu]) {
          void* block = alloc_units(i + 1);
          if (!block) return restart();
          void* old_block = stats(c);
          std::memcpy(block, old_block, u2b(old_nu));
          insert_node(old_block, i);
          c->Stats = ref(block);
        }
      }
      c->SummFreq = static_cast<uint16_t>(c->SummFreq + (2 * ns1 < ns) +
                                          2 * ((4 * ns1 <= ns) & (c->SummFreq <= 8 * ns1)));
    } else {
      auto* s = static_cast<State*>(alloc_units(0));
      if (!s) return restart();
      *s = *c->one_state();
      // Set only after the single state has been copied out, since Stats overlays it.
      c->Stats = ref(s);
      if (s->Freq < kMaxFreq / 4 - 1)
        s->Freq = static_cast<uint8_t>(s->Freq << 1);
      else
        s->Freq = kMaxFreq - 4;
      // init_esc_ is the escape estimate from the last miss in a one-symbol context. A state
      // raised to 6, an estimate of 4 and ns of 5 give 6 + 4 + 1 = 11.
      c->SummFreq = static_cast<uint16_t>(s->Freq + init_esc_ + (ns > 3));
    }
    // Sets the new symbol's frequency from its weight in the context where it was found. With
    // found_freq 4, SummFreq 11 and s0 20, cf is 136 and sf is 31, which gives 1 + 1 + 1 = 3.
    uint32_t cf = 2 * found_freq * (c->SummFreq + 6u);
    const uint32_t sf = s0 + c->SummFreq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      c->SummFreq += 3;
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      c->SummFreq = static_cast<uint16_t>(c->SummFreq + cf);
    }
    State* s = stats(c) + ns1;
    s->set_successor(successor);
    s->Symbol = symbol;
    s->Freq = static_cast<uint8_t>(cf);
    c->NumStats = static_cast<uint16_t>(ns1 + 1);
  }
  max_context_ = min_context_ = ctx(f_successor);
}

// Halves the frequencies of min_context_, keeps them in descending order and drops symbols that
// reach 0. The found symbol is moved to the front first, and found_state_ is set anew at the end.
void ppm_model::rescale() {
  State* first = stats(min_context_);
  State* s = found_state_;
  {
    const State found = *s;
    for (; s != first; --s) s[0] = s[-1];
    *s = found;
  }
  unsigned esc_freq = min_context_->SummFreq - s->Freq;
  s->Freq += 4;
  // Below the highest order, halving rounds up and a frequency of 1 survives; at the highest order
  // it becomes 0 and the symbol is removed.
  const unsigned adder = order_fall_ != 0;
  s->Freq = static_cast<uint8_t>((s->Freq + adder) >> 1);
  unsigned sum_freq = s->Freq;

  unsigned i = min_context_->NumStats - 1u;
  do {
    esc_freq -= (++s)->Freq;
    s->Freq = static_cast<uint8_t>((s->Freq + adder) >> 1);
    sum_freq += s->Freq;
    if (s[0].Freq > s[-1].Freq) {
      State* s1 = s;
      const State moved = *s1;
      do s1[0] = s1[-1];
      while (--s1 != first && moved.Freq > s1[-1].Freq);
      *s1 = moved;
    }
  } while (--i);

  if (s->Freq == 0) {
    const unsigned num_stats = min_context_->NumStats;
    do ++i;
    while ((--s)->Freq == 0);
    // Each removed symbol had a frequency of 1, which passes to the escape.
    esc_freq += i;
    min_context_->NumStats = static_cast<uint16_t>(min_context_->NumStats - i);
    if (min_context_->NumStats == 1) {
      // Copied first, because freeing the array overwrites its first bytes.
      State only = *first;
      do {
        only.Freq = static_cast<uint8_t>(only.Freq - (only.Freq >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      insert_node(first, units2indx_[((num_stats + 1) >> 1) - 1]);
      *(found_state_ = min_context_->one_state()) = only;
      return;
    }
    const unsigned n0 = (num_stats + 1) >> 1, n1 = (min_context_->NumStats + 1u) >> 1;
    if (n0 != n1) min_context_->Stats = ref(shrink_units(first, n0, n1));
  }
  // The escape share is halved too, rounding up: 5 becomes 3.
  min_context_->SummFreq = static_cast<uint16_t>(sum_freq + esc_freq - (esc_freq >> 1));
  found_state_ = stats(min_context_);
}

// Estimates the escape frequency after symbols have been masked, from statistics shared by similar
// contexts.
ppm_model::See* ppm_model::make_esc_freq(unsigned num_masked, uint32_t& esc_freq) {
  const unsigned num_stats = min_context_->NumStats;
  // The order-0 context, which has no suffix, leaves here, before suffix() is dereferenced below.
  if (num_stats == 256) {
    esc_freq = 1;
    return &dummy_see_;
  }
  const unsigned non_masked = num_stats - num_masked;
  See* see = see_[ns2indx_[non_masked - 1]] + (non_masked < suffix(min_context_)->NumStats - num_stats) +
             2 * (min_context_->SummFreq < 11 * num_stats) + 4 * (num_masked > non_masked) + hi_bits_flag_;
  // Takes the average out of Summ; the coder adds the coded total back only on another escape.
  // From 80 with Shift 3, r is 10 and 70 remains; an escape with a total of 30 makes it 100, so
  // the next r is 12.
  const unsigned r = see->Summ >> see->Shift;
  see->Summ = static_cast<uint16_t>(see->Summ - r);
  esc_freq = r + (r == 0);
  return see;
}

// Slows adaptation as a record gains experience. Doubling Summ while raising Shift keeps the
// average; the first change comes after 4 hits and sets Count to 24.
void ppm_model::see_update(See* see) {
  if (see->Shift < kPeriodBits && --see->Count == 0) {
    see->Summ = static_cast<uint16_t>(see->Summ << 1);
    see->Count = static_cast<uint8_t>(3 << see->Shift++);
  }
}

// Must run before found_state_ is replaced, since it reads the previous symbol there. It also sets
// hi_bits_flag_, which make_esc_freq() uses if the symbol escapes.
uint16_t& ppm_model::bin_summ() {
  State* s = min_context_->one_state();
  hi_bits_flag_ = hb2flag_[found_state_->Symbol];
  // The parts occupy separate bits, so the column stays within 0 to 63.
  return bin_summ_[s->Freq - 1][prev_success_ + ns2bsindx_[suffix(min_context_)->NumStats - 1] + hi_bits_flag_ +
                                2 * hb2flag_[s->Symbol] + ((run_length_ >> 26) & 0x20)];
}

void ppm_model::next_context() {
  const uint32_t successor = found_state_->successor();
  // At the highest order with a context already built, following the link is enough and nothing is
  // added.
  if (order_fall_ == 0 && successor > text_)
    min_context_ = max_context_ = ctx(successor);
  else
    update_model();
}

// Only for a symbol that is not first, as it reads s[-1]. One swap keeps the order, and the limit
// needs checking only after a swap: otherwise the symbol is no more frequent than its predecessor.
void ppm_model::update1() {
  State* s = found_state_;
  s->Freq += 4;
  min_context_->SummFreq += 4;
  if (s[0].Freq > s[-1].Freq) {
    std::swap(s[0], s[-1]);
    found_state_ = --s;
    if (s->Freq > kMaxFreq) rescale();
  }
  next_context();
}

void ppm_model::update1_0() {
  // Judged before the counts rise: true when the first symbol holds more than half of the range.
  prev_success_ = 2u * found_state_->Freq > min_context_->SummFreq;
  run_length_ += static_cast<int32_t>(prev_success_);
  min_context_->SummFreq += 4;
  if ((found_state_->Freq += 4) > kMaxFreq) rescale();
  next_context();
}

void ppm_model::update_bin() {
  // The cap of 128 matches the 128 rows of bin_summ_.
  found_state_->Freq = static_cast<uint8_t>(found_state_->Freq + (found_state_->Freq < 128 ? 1 : 0));
  prev_success_ = 1;
  ++run_length_;
  next_context();
}

void ppm_model::update2() {
  found_state_->Freq += 4;
  min_context_->SummFreq += 4;
  if (found_state_->Freq > kMaxFreq) rescale();
  run_length_ = init_rl_;
  update_model();
}

// Codes a byte, or -1 for the end. After -1 min_context_ is null, so start() is needed before
// coding again.
void ppm_model::encode_symbol(ppm_range_encoder& rc, int symbol) {
  bool masked[256];
  if (min_context_->NumStats != 1) {
    State* s = stats(min_context_);
    if (s->Symbol == symbol) {
      rc.encode(0, s->Freq, min_context_->SummFreq);
      found_state_ = s;
      update1_0();
      return;
    }
    prev_success_ = 0;
    uint32_t sum = s->Freq;
    unsigned i = min_context_->NumStats - 1u;
    do {
      if ((++s)->Symbol == symbol) {
        rc.encode(sum, sum + s->Freq, min_context_->SummFreq);
        found_state_ = s;
        update1();
        return;
      }
      sum += s->Freq;
    } while (--i);
    // found_state_ is still the previous symbol here.
    hi_bits_flag_ = hb2flag_[found_state_->Symbol];
    std::memset(masked, 0, sizeof(masked));
    masked[s->Symbol] = true;
    i = min_context_->NumStats - 1u;
    do masked[(--s)->Symbol] = true;
    while (--i);
    rc.encode(sum, min_context_->SummFreq, min_context_->SummFreq);
  } else {
    uint16_t& prob = bin_summ();
    State* s = min_context_->one_state();
    if (s->Symbol == symbol) {
      rc.encode_shift(0, prob, kTotBits);
      prob = static_cast<uint16_t>(prob + (1u << kIntBits) - get_mean(prob));
      found_state_ = s;
      update_bin();
      return;
    }
    rc.encode_shift(prob, kBinScale, kTotBits);
    prob = static_cast<uint16_t>(prob - get_mean(prob));
    init_esc_ = kExpEscape[prob >> 10];
    std::memset(masked, 0, sizeof(masked));
    masked[s->Symbol] = true;
    prev_success_ = 0;
  }
  for (;;) {
    // A suffix context with the same number of symbols holds the same set, all of them ruled out,
    // so it is skipped without coding anything.
    const unsigned num_masked = min_context_->NumStats;
    do {
      ++order_fall_;
      min_context_ = suffix(min_context_);
      if (!min_context_) return;  // the end symbol has left the model
    } while (min_context_->NumStats == num_masked);

    uint32_t esc_freq;
    See* see = make_esc_freq(num_masked, esc_freq);
    State* s = stats(min_context_);
    uint32_t sum = 0;
    unsigned i = min_context_->NumStats;
    do {
      const unsigned current = s->Symbol;
      if (static_cast<int>(current) == symbol) {
        const uint32_t low = sum;
        State* found = s;
        // Runs on to the end of the array, because the range needs the total of all symbols not
        // yet ruled out.
        do {
          if (!masked[s->Symbol]) sum += s->Freq;
          ++s;
        } while (--i);
        rc.encode(low, low + found->Freq, sum + esc_freq);
        see_update(see);
        found_state_ = found;
        update2();
        return;
      }
      if (!masked[current]) sum += s->Freq;
      masked[current] = true;
      ++s;
    } while (--i);
    rc.encode(sum, sum + esc_freq, sum + esc_freq);
    see->Summ = static_cast<uint16_t>(see->Summ + sum + esc_freq);
  }
}

// Mirrors encode_symbol() step by step. Returns the byte, -1 at the end of the stream, or -2 for
// damaged data.
int ppm_model::decode_symbol(ppm_range_decoder& rc) {
  bool masked[256];
  if (min_context_->NumStats != 1) {
    State* s = stats(min_context_);
    const uint32_t scale = min_context_->SummFreq;
    const uint32_t count = rc.count(scale);
    if (count >= scale) return -2;
    uint32_t hi_count = s->Freq;
    if (count < hi_count) {
      rc.remove_subrange(0, hi_count);
      found_state_ = s;
      // Saved first, since the update may move the state or restart the model.
      const int symbol = s->Symbol;
      update1_0();
      return symbol;
    }
    prev_success_ = 0;
    unsigned i = min_context_->NumStats - 1u;
    do {
      if ((hi_count += (++s)->Freq) > count) {
        rc.remove_subrange(hi_count - s->Freq, hi_count);
        found_state_ = s;
        const int symbol = s->Symbol;
        update1();
        return symbol;
      }
    } while (--i);
    hi_bits_flag_ = hb2flag_[found_state_->Symbol];
    rc.remove_subrange(hi_count, scale);
    std::memset(masked, 0, sizeof(masked));
    masked[s->Symbol] = true;
    i = min_context_->NumStats - 1u;
    do masked[(--s)->Symbol] = true;
    while (--i);
  } else {
    uint16_t& prob = bin_summ();
    State* s = min_context_->one_state();
    if (rc.shift_count(kTotBits) < prob) {
      rc.remove_subrange(0, prob);
      prob = static_cast<uint16_t>(prob + (1u << kIntBits) - get_mean(prob));
      found_state_ = s;
      const int symbol = s->Symbol;
      update_bin();
      return symbol;
    }
    rc.remove_subrange(prob, kBinScale);
    prob = static_cast<uint16_t>(prob - get_mean(prob));
    init_esc_ = kExpEscape[prob >> 10];
    std::memset(masked, 0, sizeof(masked));
    masked[s->Symbol] = true;
    prev_success_ = 0;
  }
  for (;;) {
    const unsigned num_masked = min_context_->NumStats;
    do {
      ++order_fall_;
      min_context_ = suffix(min_context_);
      if (!min_context_) return -1;
    } while (min_context_->NumStats == num_masked);

    State* candidates[256];
    unsigned n = 0;
    uint32_t hi_count = 0;
    State* s = stats(min_context_);
    // The symbols already ruled out are all in this context too, so the difference is the number
    // still possible.
    const unsigned wanted = min_context_->NumStats - num_masked;
    for (unsigned left = min_context_->NumStats; left != 0 && n != wanted; --left, ++s) {
      if (masked[s->Symbol]) continue;
      hi_count += s->Freq;
      candidates[n++] = s;
    }
    if (n != wanted) return -2;

    uint32_t esc_freq;
    See* see = make_esc_freq(num_masked, esc_freq);
    const uint32_t scale = hi_count + esc_freq;
    const uint32_t count = rc.count(scale);
    if (count >= scale) return -2;
    if (count < hi_count) {
      unsigned k = 0;
      // Finds the symbol whose range holds count: with frequencies 3, 2 and 4, a count of 4 passes
      // 3 and stops at 5, the second symbol with range 3 to 5.
      hi_count = candidates[0]->Freq;
      while (hi_count <= count) hi_count += candidates[++k]->Freq;
      s = candidates[k];
      rc.remove_subrange(hi_count - s->Freq, hi_count);
      see_update(see);
      found_state_ = s;
      const int symbol = s->Symbol;
      update2();
      return symbol;
    }
    rc.remove_subrange(hi_count, scale);
    see->Summ = static_cast<uint16_t>(see->Summ + scale);
    for (unsigned k = 0; k < n; ++k) masked[candidates[k]->Symbol] = true;
  }
}

}  // namespace vdr
