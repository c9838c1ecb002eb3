#pragma once
// TVelSmallRecordPage: a short-lived view of one record page (page type 10) of a disk table.
// It does not own the page; every change marks the page dirty.
//
// Data area layout (D = page data size, S = stored record size, n = records per page):
//   0                  ceil(n / 8)  presence bitmap; bit s (byte s div 8, least significant
//                                   bit first) set = slot s holds a record
//   ceil(n / 8) + s*S  S            slot s: one stored record
//   ceil(n / 8) + n*S  rest         unused
// n = trunc((D - 1) / (S + 0.125)): one bitmap bit per record besides its S bytes.
// The page header carries the owning table's ID in its owner table ID field.
//
// Slots are numbered 0 .. n - 1 and travel as the int16 of a record ID; they are read back
// as unsigned so that pages with more than 32767 slots (tiny records on 64 KB pages) work.
// A slot number outside 0 .. n - 1 is never in use: it cannot come from this page, only
// from a damaged record ID, and must not reach memory beyond the page.
#include <cstdint>

namespace vel {

class TVelPage;

// Records per page for a data area of data_size bytes; 0 when not even one record fits.
int32_t RecordsPerPage(int32_t data_size, int32_t stored_record_size);

// Whether a page that navigation reads belongs to the table: always in repair mode and in
// files older than version 2.99 (they carry no owner); otherwise the page must not be
// freed, must be a record page and must name the table as its owner.
bool IsOwnRecordPage(const TVelPage& page, int32_t table_id, bool repair_mode, double file_version);

class TVelSmallRecordPage {
 public:
  // Raises "Invalid number of records on page" (20140) when the bitmap and n slots do not
  // fit the page's data area.
  TVelSmallRecordPage(TVelPage* page, int32_t stored_record_size, int32_t records_per_page);

  int32_t BitmapSize() const { return bitmap_size_; }
  int32_t RecordsPerPageCount() const { return records_per_page_; }
  int32_t PageNo() const;

  bool IsSlotUsed(int32_t slot) const;
  // Lowest free slot; false when all n are used.
  bool FindFreeSlot(int32_t* slot) const;
  int32_t GetRecordCount() const;
  // Stores S bytes in the lowest free slot and returns the slot; "Cannot add record to
  // page. Page is full" (20141) when none is free.
  int32_t AddRecord(const uint8_t* stored_record);
  // Each returns whether the slot held a record.
  bool UpdateRecord(const uint8_t* stored_record, int32_t slot);
  bool DeleteRecord(int32_t slot);
  bool ReadRecord(int32_t slot, uint8_t* stored_record) const;
  // The record where it lies on the page (valid while the page is pinned); nullptr when
  // the slot is free.
  const uint8_t* RecordAt(int32_t slot) const;
  // Lowest / highest used slot; "Record not found" (20143 / 20144) on an empty page.
  int32_t GetFirstRecord() const;
  int32_t GetLastRecord() const;
  // Move slot to the next higher / lower used slot; false when there is none.
  bool GetNextRecord(int32_t* slot) const;
  bool GetPriorRecord(int32_t* slot) const;
  // Slot of the rank-th used slot counting from 0; "Record not found" (20146) beyond.
  int32_t GetRecordByNumber(int32_t rank) const;
  // Used slots below the given one.
  int32_t CountRecordsBefore(int32_t slot) const;

 private:
  uint8_t* Data() const;
  uint8_t* Slot(int32_t slot) const;

  TVelPage* page_;
  int32_t stored_record_size_;
  int32_t records_per_page_;
  int32_t bitmap_size_;
};

}  // namespace vel
