/*
 * Keeps fixed-size records in the numbered slots of one page, with the presence bitmap alone
 * deciding which slots are in use. The constructor checks that bitmap and slots fit the page, and
 * later address arithmetic relies on that. Slot numbers handed in for reading, updating or
 * deleting pass through IsSlotUsed before any record byte is touched, while AddRecord takes its
 * slot from FindFreeSlot. Counts and positions are worked out from the bitmap on each call.
 */
#include "engine/core/storage/small_record_page.h"

#include <bit>
#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/page.h"

namespace vel {

// The 1 taken off data_size pays for rounding the bitmap up to a whole byte. With 4096 bytes and
// records of 100, 4095 / 100.125 gives 40 slots, which use 5 + 4000 bytes.
int32_t RecordsPerPage(int32_t data_size, int32_t stored_record_size) {
  if (data_size <= 1 || stored_record_size <= 0) return 0;
  // Floating point as the stored layout was defined with; for page sizes up to 64 KB the
  // quotient is far from any rounding edge that a double could misplace.
  return static_cast<int32_t>((static_cast<double>(data_size) - 1.0) /
                              (static_cast<double>(stored_record_size) + 0.125));
}

bool IsOwnRecordPage(const TVelPage& page, int32_t table_id, bool repair_mode,
                     double file_version) {
  // Answers before the header fields are looked at, since in these cases they cannot decide
  // ownership.
  if (repair_mode || file_version < kMinimumVersion) return true;
  return page.ChangeCounter() <= kChangeCounterWrap && page.PageType() == ptTableRecord &&
         page.OwnerTableID() == table_id;
}

TVelSmallRecordPage::TVelSmallRecordPage(TVelPage* page, int32_t stored_record_size,
                                         int32_t records_per_page)
    : page_(page),
      stored_record_size_(stored_record_size),
      records_per_page_(records_per_page),
      bitmap_size_((records_per_page + 7) / 8) {
  // Summed in 64 bits, because the product of two large int32 values could wrap and pass the size
  // test. A count of 0 is accepted and gives a page on which no slot is found.
  const int64_t used = bitmap_size_ + static_cast<int64_t>(records_per_page) * stored_record_size;
  if (records_per_page < 0 || stored_record_size <= 0 || used > page->DataSize())
    Raise(kErrInvalidNumberOfRecords);
}

int32_t TVelSmallRecordPage::PageNo() const { return page_->page_no; }

uint8_t* TVelSmallRecordPage::Data() const { return page_->PageData(); }

// Does no range check, so callers must have a slot number below records_per_page_ already.
uint8_t* TVelSmallRecordPage::Slot(int32_t slot) const {
  return Data() + bitmap_size_ + static_cast<int64_t>(slot) * stored_record_size_;
}

bool TVelSmallRecordPage::IsSlotUsed(int32_t slot) const {
  if (slot < 0 || slot >= records_per_page_) return false;
  // Slot 13 is bit 5 of byte 1.
  return (Data()[slot >> 3] >> (slot & 7)) & 1;
}

bool TVelSmallRecordPage::FindFreeSlot(int32_t* slot) const {
  const uint8_t* bitmap = Data();
  for (int32_t byte = 0; byte < bitmap_size_; ++byte) {
    if (bitmap[byte] == 0xFF) continue;
    // The run of ones from bit 0 ends at the lowest free slot: 0b00010111 in byte 2 gives 16 + 3 =
    // 19.
    const int32_t s = byte * 8 + std::countr_one(bitmap[byte]);
    // The last byte can have bits beyond the final slot. With 10 slots, all used, byte 1 is 0x03
    // and s becomes 10, so the page is full.
    if (s >= records_per_page_) return false;
    *slot = s;
    return true;
  }
  return false;
}

int32_t TVelSmallRecordPage::GetRecordCount() const {
  return CountRecordsBefore(records_per_page_);
}

int32_t TVelSmallRecordPage::AddRecord(const uint8_t* stored_record) {
  int32_t slot;
  if (!FindFreeSlot(&slot)) Raise(kErrCannotAddRecordTo);
  Data()[slot >> 3] |= static_cast<uint8_t>(1u << (slot & 7));
  std::memcpy(Slot(slot), stored_record, stored_record_size_);
  page_->dirty = true;
  return slot;
}

bool TVelSmallRecordPage::UpdateRecord(const uint8_t* stored_record, int32_t slot) {
  if (!IsSlotUsed(slot)) return false;
  std::memcpy(Slot(slot), stored_record, stored_record_size_);
  page_->dirty = true;
  return true;
}

bool TVelSmallRecordPage::DeleteRecord(int32_t slot) {
  if (!IsSlotUsed(slot)) return false;
  // Only the bit is cleared; the record's bytes stay until AddRecord reuses the slot.
  Data()[slot >> 3] &= static_cast<uint8_t>(~(1u << (slot & 7)));
  page_->dirty = true;
  return true;
}

bool TVelSmallRecordPage::ReadRecord(int32_t slot, uint8_t* stored_record) const {
  const uint8_t* record = RecordAt(slot);
  if (record == nullptr) return false;
  std::memcpy(stored_record, record, stored_record_size_);
  return true;
}

const uint8_t* TVelSmallRecordPage::RecordAt(int32_t slot) const {
  return IsSlotUsed(slot) ? Slot(slot) : nullptr;
}

int32_t TVelSmallRecordPage::GetFirstRecord() const {
  // One before slot 0, so that the search starts at slot 0 itself.
  int32_t slot = -1;
  if (!GetNextRecord(&slot)) Raise(kErrRecordNotFoundGetFirstRecord);
  return slot;
}

int32_t TVelSmallRecordPage::GetLastRecord() const {
  int32_t slot = records_per_page_;
  if (!GetPriorRecord(&slot)) Raise(kErrRecordNotFoundGetLastRecord);
  return slot;
}

bool TVelSmallRecordPage::GetNextRecord(int32_t* slot) const {
  // A byte of the bitmap at a time: a scan steps through every record this way.
  int32_t s = *slot < -1 ? 0 : *slot + 1;
  if (s >= records_per_page_) return false;
  const uint8_t* bitmap = Data();
  int32_t byte = s >> 3;
  // Shifting drops the slots below s. From slot 4 with byte 0b10010000, s is 5, rest is 0b100, and
  // two trailing zeros lead to slot 7.
  const unsigned rest = static_cast<unsigned>(bitmap[byte]) >> (s & 7);
  if (rest != 0) {
    s += std::countr_zero(rest);
  } else {
    do {
      if (++byte >= bitmap_size_) return false;
    } while (bitmap[byte] == 0);
    s = byte * 8 + std::countr_zero(static_cast<unsigned>(bitmap[byte]));
  }
  // A bit set beyond the last slot is not reported as a record; on every false return the caller's
  // slot keeps its value.
  if (s >= records_per_page_) return false;
  *slot = s;
  return true;
}

bool TVelSmallRecordPage::GetPriorRecord(int32_t* slot) const {
  // A start beyond the page is pulled back to records_per_page_, and a start of 0 or less runs no
  // step.
  for (int32_t s = (*slot > records_per_page_ ? records_per_page_ : *slot) - 1; s >= 0; --s) {
    if (IsSlotUsed(s)) {
      *slot = s;
      return true;
    }
  }
  return false;
}

int32_t TVelSmallRecordPage::GetRecordByNumber(int32_t rank) const {
  if (rank >= 0) {
    int32_t seen = 0;
    for (int32_t s = 0; s < records_per_page_; ++s) {
      // The && makes seen advance on used slots only. With slots 1, 4 and 6 used, rank 1 returns
      // 4.
      if (IsSlotUsed(s) && seen++ == rank) return s;
    }
  }
  Raise(kErrRecordNotFoundGetRecordByNumber);
}

int32_t TVelSmallRecordPage::CountRecordsBefore(int32_t slot) const {
  if (slot <= 0) return 0;
  if (slot > records_per_page_) slot = records_per_page_;
  const uint8_t* bitmap = Data();
  int32_t count = 0;
  const int32_t whole = slot >> 3;
  for (int32_t byte = 0; byte < whole; ++byte) count += std::popcount(bitmap[byte]);
  // The partial byte is read only when bits of it are wanted: with 16 slots and slot 16, bitmap[2]
  // would lie past the bitmap. For slot 13 the mask 0x1F keeps slots 8 to 12.
  if (slot & 7)
    count += std::popcount(static_cast<uint8_t>(bitmap[whole] & ((1u << (slot & 7)) - 1)));
  return count;
}

}  // namespace vel
