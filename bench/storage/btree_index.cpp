// Insert and point-lookup rates of the B-tree index for one million integer
// keys on memory pages, printed beside the same work on std::map.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "engine/storage/btree/VDRBTreePage.h"
#include "engine/storage/pages/VDRMemoryPageManager.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

void report(const char* what, int64_t count, double btree, double map) {
  std::printf("%-8s %9lld keys  B-tree %10.0f /s   std::map %10.0f /s\n", what, static_cast<long long>(count),
              count / btree, count / map);
}

}  // namespace

int main() {
  constexpr int32_t kKeys = 1000000;
  TVDRFieldDefs fields;
  TVDRFieldDef* field = fields.AddCreated();
  field->FName = "Nr";
  field->SetFieldDefDataType(bftSignedInt32, 4);
  fields.RecalcFieldOffsets();
  TVDRIndexDef index;
  index.FIndexColumns = {{"Nr", false, false, 20}};
  TVDRRecordKeyRef key;
  key.Assign(index, fields);
  key.FReferenceSize = 6;
  TVDRMemoryPageManager pages;
  // Holds the root's page number beyond the inner scope, which ends the life of the root pointer
  // before the first ApplyChanges.
  int32_t rootNo = -1;
  {
    TVDRBTreePagePtr root = TVDRBTreePage::AddIndexPage(pages, key, 0);
    root->InitAsRoot();
    root->SetDirty();
    rootNo = root->PageNo();
  }
  pages.ApplyChanges(0);

  std::vector<int32_t> values(kKeys);
  std::iota(values.begin(), values.end(), 0);
  // The fixed seed gives the same insertion order on every run, and both containers take the keys
  // in that order.
  std::shuffle(values.begin(), values.end(), std::mt19937(1));
  std::vector<uint8_t> record(static_cast<size_t>(fields.GetMemoryRecordBufferSize()), 0);
  // Writes the four bytes of Value at the field's offset in the one shared record, then builds the
  // short key from it. Each call overwrites the previous key, so a key must be used before the
  // next call.
  auto make_key = [&](int32_t Value, TVDRKeyBuffer& Key) {
    std::memcpy(record.data() + field->FMemoryOffset, &Value, 4);
    key.MakeShortKeyFromRecordBuffer(record.data(), Key.data());
  };

  TVDRKeyBuffer k = key.AllocShortKeyBuffer();
  // The timed B-tree work includes building the key and applying the page changes after every
  // single insert; the map's loop has neither step.
  auto start = clock_type::now();
  for (int32_t v : values) {
    make_key(v, k);
    const TVDRPageItemID id{v, 0};
    TVDRKeyPath path;
    // Every insert and lookup enters through the same rootNo, so the loops rely on the root
    // keeping its page number while the tree grows.
    TVDRBTreePage::GetIndexPage(pages, key, 0, rootNo)
        ->InsertLeafEntry(k.data(), reinterpret_cast<const uint8_t*>(&id), path);
    pages.ApplyChanges(0);
  }
  const double btreeInsert = seconds_since(start);

  std::map<int32_t, TVDRPageItemID> reference;
  start = clock_type::now();
  for (int32_t v : values) reference.emplace(v, TVDRPageItemID{v, 0});
  const double mapInsert = seconds_since(start);

  // A second seed makes the lookups visit the keys in another order than they were inserted.
  std::shuffle(values.begin(), values.end(), std::mt19937(2));
  int64_t found = 0;
  start = clock_type::now();
  for (int32_t v : values) {
    make_key(v, k);
    TVDRKeyPath path;
    // Adding up the results counts the hits and gives the searches a use that the exit code
    // depends on.
    found += TVDRBTreePage::GetIndexPage(pages, key, 0, rootNo)->FindByCondition(true, k.data(), scEqual, path);
  }
  const double btreeLookup = seconds_since(start);

  int64_t mapFound = 0;
  start = clock_type::now();
  for (int32_t v : values) mapFound += reference.count(v);
  const double mapLookup = seconds_since(start);

  report("insert", kKeys, btreeInsert, mapInsert);
  report("lookup", kKeys, btreeLookup, mapLookup);
  std::printf("found    B-tree %lld, std::map %lld; %d pages\n", static_cast<long long>(found),
              static_cast<long long>(mapFound), pages.GetPageCount());
  // The exit code is 0 only if both counts equal kKeys, so a single missed key makes the run fail.
  return found == kKeys && mapFound == kKeys ? 0 : 1;
}
