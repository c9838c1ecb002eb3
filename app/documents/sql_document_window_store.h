#pragma once
// The document windows' store on the program's database file: a connection of the
// window's own beside the other workstations, reads by named parameters, and every write
// through the document service, so the windows number, total and post stock by the same
// rules as everything else that writes documents.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/document_editor.h"
#include "app/documents/document_window_store.h"

namespace app::documents {

class DocumentDatabase;
class DocumentService;
struct DocumentContext;
struct SaveOutcome;

class SqlDocumentWindowStore : public DocumentWindowStore {
 public:
  // Opens database_file shared; ui answers the service's questions and shows its messages.
  SqlDocumentWindowStore(const std::string& database_file, int max_connections, WindowKind kind,
                         DocumentUi ui);
  ~SqlDocumentWindowStore() override;

  Values Settings() override;
  std::vector<double> PriceBreaks() override;
  std::vector<Values> Parties(bool customers) override;
  Values PartyByCode(bool customers, const std::string& code) override;
  Values PartyByName(bool customers, const std::string& name) override;
  std::vector<Values> Salespeople() override;
  std::vector<Values> DocumentList(int mode, const std::string& head) override;
  int DocumentCount(int mode, const std::string& head) override;
  std::vector<Values> DocumentPage(int mode, const std::string& head, int first,
                                   int count) override;
  int DocumentPosition(int mode, const std::string& head, const std::string& inv_no) override;
  int SearchCount(int mode, const std::string& head, int key, const std::string& text) override;
  std::vector<Values> SearchPage(int mode, const std::string& head, int key,
                                 const std::string& text, int first, int count) override;
  int SearchNumber(int mode, const std::string& head, const std::string& text) override;
  Values Header(int mode, const std::string& inv_no) override;
  Values DeliveryRow(const std::string& inv_no) override;
  std::vector<Values> Lines(int mode, const std::string& inv_no) override;
  Written SaveHeader(int mode, const Values& header, const Values* delivery, bool is_new,
                     const Values& shown, const Values& shown_delivery) override;
  Written DeleteHeader(int mode, const std::string& inv_no, const Values& shown) override;
  Values ProductByCode(const std::string& code) override;
  Values ProductByNamePrefix(const std::string& prefix) override;
  Values ProductByName(const std::string& name) override;
  std::vector<Values> ProductList(bool by_name) override;
  Posted PostedStock(const std::string& pro_no) override;
  std::optional<double> OpeningStock(const std::string& pro_no) override;
  Written SaveLine(int mode, const Values& line, const std::string& inv_no, const Values& shown,
                   const Values& opened) override;
  Written DeleteLine(int mode, const Values& line, const std::string& inv_no,
                     const Values& shown) override;
  Written RecordDelivery(const std::string& inv_no, const std::string& fg_send,
                         const std::string& remark, const Values& details, double send_date,
                         const Values& shown, const Values& opened) override;
  Written SaveRequirements(const std::string& inv_no, const std::string& req,
                           const Values& shown) override;
  int CustomerInvoiceCount(const std::string& cust_no) override;
  std::vector<std::string> EarlierProducts(const std::string& cust_no) override;
  std::vector<Values> QuickSaleRows() override;
  Values QuickSaleRow(const std::string& de_no) override;

 private:
  class Prompts;
  std::vector<Values> Rows(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params = {});
  Values FirstRow(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params = {});
  // The numbers of the documents a search text matches, in number order: read once per
  // text, so the pages of the filtered list cost a lookup per row.
  const std::vector<std::string>& Matching(int mode, const std::string& head, int key,
                                           const std::string& text);
  Written WrittenOf(const SaveOutcome& outcome, const std::string& inv_no) const;
  // The service's view of who saves: the mode, and the window's copies of its settings.
  // A write's context also checks the session's account as stored, inside the write's
  // transaction, for the right the write needs.
  DocumentContext ContextOf(int mode) const;
  // shown: the header the window's screen read (empty: none).
  DocumentContext ContextOf(int mode, DocumentWrite write, const std::string& inv_no,
                            const Values& shown) const;
  // Why the session's account as stored refuses write ("" when it allows it); read inside
  // the write's transaction.
  std::string StoredRefusal(DocumentWrite write, const std::string& inv_no) const;
  // Runs statements on sale inv_no in one transaction, after the header table's lock, when
  // the stored header is the document shown was read from (else the refusal of a document
  // deleted or changed elsewhere) and the stored account then allows write: ok when
  // committed, else the refusal (the document's, the account's, or the one statements give
  // back on the stored header) with nothing written.
  Written WriteChecked(DocumentWrite write, const std::string& inv_no, const Values& shown,
                       const std::function<Written(const Values& stored)>& statements);

  WindowKind kind_;
  std::string type_vat_ = "0";
  Values settings_;  // the prismsys row the window read when it first opened
  bool settings_read_ = false;
  std::unique_ptr<Prompts> prompts_;
  std::unique_ptr<DocumentDatabase> db_;
  std::unique_ptr<DocumentService> service_;
  // Whether invoice has its customer index (a file made before it was shipped may not):
  // learned at the first count.
  std::optional<bool> customer_index_;
  struct SearchMatch {
    int mode;
    std::string head;
    int key;
    std::string text;
    std::vector<std::string> numbers;
  };
  std::optional<SearchMatch> matching_;
};

}  // namespace app::documents
