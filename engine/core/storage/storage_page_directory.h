#pragma once
// What the disk record and BLOB stores ask of the small B-trees that index a table's own
// storage pages (record page -> records on it; shared BLOB page -> bytes its items use).
// The B-tree page indexes answer these calls; the stores depend on nothing else of them,
// which keeps the storage layer testable on its own and the index free to change inside.
#include <cstdint>

namespace vel {

// The parts both directories share: the tree's life cycle and root.
class StoragePageDirectory {
 public:
  virtual ~StoragePageDirectory() = default;
  virtual void CreateRoot(int32_t session_id) = 0;
  virtual void SetRootPage(int32_t root_page) = 0;
  virtual int32_t RootPage() const = 0;
  // Frees the tree's pages; the root becomes -1.
  virtual void Drop(int32_t session_id) = 0;
  // Removes every entry; the root stays as an empty leaf.
  virtual void Empty(int32_t session_id) = 0;
};

// What a walk over the record page listing asks: its first or last page, or the listed page
// after or before a page number (listed or not: the page a walk stood on may have left the
// table meanwhile).
enum class ListingAsk : uint8_t { kFirst, kLast, kAfter, kBefore };
// The answer: a page, the listing's end, or a listing that cannot be a table's (entries out
// of page-number order or named twice around the step): damage.
enum class ListingAnswer : uint8_t { kPage, kEnd, kOutOfOrder };

// Record page number -> number of records on the page, in page-number order.
class RecordPageDirectory : public StoragePageDirectory {
 public:
  // One step of a walk; a page after (before) `from` is always above (below) it. This
  // default answers from the calls below, for listings kept in order by construction.
  virtual ListingAnswer StepListing(int32_t session_id, ListingAsk ask, int32_t from,
                                    int32_t& page_no) {
    bool found = false;
    switch (ask) {
      case ListingAsk::kFirst:
        found = GetFirstPage(session_id, page_no);
        break;
      case ListingAsk::kLast:
        found = GetLastPage(session_id, page_no);
        break;
      case ListingAsk::kAfter:
        found = GetNextPage(session_id, from, page_no);
        break;
      case ListingAsk::kBefore:
        found = GetPriorPage(session_id, from, page_no);
        break;
    }
    return found ? ListingAnswer::kPage : ListingAnswer::kEnd;
  }
  virtual void SetRecordsPerPage(int32_t records_per_page) = 0;
  virtual bool FindPageWithFreeSlot(int32_t session_id, int32_t& page_no) = 0;
  // Adds one to the page's count, entering the page when it is not listed.
  virtual void IncrementRecordCount(int32_t session_id, int32_t page_no) = 0;
  // Takes one off; the entry goes when its count reaches 0.
  virtual void DecrementRecordCount(int32_t session_id, int32_t page_no) = 0;
  virtual bool GetFirstPage(int32_t session_id, int32_t& page_no) = 0;
  virtual bool GetLastPage(int32_t session_id, int32_t& page_no) = 0;
  virtual bool GetNextPage(int32_t session_id, int32_t page_no, int32_t& next_page) = 0;
  virtual bool GetPriorPage(int32_t session_id, int32_t page_no, int32_t& prior_page) = 0;
  // Whether the page has an entry (records on it).
  virtual bool ListsPage(int32_t session_id, int32_t page_no) = 0;
  // The page holding the record of 0-based number n and its rank there.
  virtual void FindPageOfRecNo(int32_t session_id, int32_t& page_no, int32_t& rank, int64_t n) = 0;
  // Records on all pages before page_no, plus k.
  virtual void GetRecordsBeforePage(int32_t session_id, int32_t page_no, int64_t& sum,
                                    int64_t k) = 0;
};

// Shared BLOB page number -> bytes in use by its items (22 + data size each).
class BlobPageDirectory : public StoragePageDirectory {
 public:
  virtual bool FindPageWithRoom(int32_t session_id, int32_t bytes, int32_t& page_no) = 0;
  virtual void AddUsedBytes(int32_t session_id, int32_t bytes, int32_t page_no) = 0;
  virtual void RemoveUsedBytes(int32_t session_id, int32_t bytes, int32_t page_no) = 0;
};

}  // namespace vel
