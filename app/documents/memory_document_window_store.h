#pragma once
// MemoryDocumentWindowStore: the document windows' store in memory, for tests of the
// editor and the windows without a database file. The tables are rows of texts by
// upper-case column, as the SQL store gives them. Writes change what the window reads
// back the way the SQL store's writes do (a new header takes the next number of its
// series, a new line its AUTO, a delivery record its header's status), but no totals,
// stock postings or refusals are worked out: those are the document service's, tested on
// a real file. A test fills the tables and may make every call fail.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/document_window_store.h"

namespace app::documents {

class MemoryDocumentWindowStore : public DocumentWindowStore {
 public:
  Values settings;  // the prismsys row (PREFIX1..PREFIX4, HAVE_VAT, ...)
  std::vector<double> price_breaks = {1, 1, 1, 1, 1};
  std::vector<Values> customers, suppliers, salespeople, products, quick_sale;
  // Header and line rows by table name (invoice, order0, tmpord, quotation and their
  // line tables), and the delivery rows (send).
  std::map<std::string, std::vector<Values>> headers, lines;
  std::vector<Values> send;
  std::map<std::string, Posted> posted;
  // When set, every call throws it (as a lock held by another workstation would).
  std::optional<std::string> fail_with;
  // With fail_with set, only the posted-stock read throws it: a product is found and its
  // stock cannot be read.
  bool fail_only_stock_read = false;
  // The accounts as stored, by name, as the writes check them for the session's account
  // (SetSession): one missing here has been deleted.
  std::map<std::string, StoredAccount> accounts;

  Values Settings() override;
  std::vector<double> PriceBreaks() override;
  std::vector<Values> Parties(bool customers) override;
  Values PartyByCode(bool customers, const std::string& code) override;
  Values PartyByName(bool customers, const std::string& name) override;
  std::vector<Values> Salespeople() override;
  std::vector<Values> DocumentList(int mode, const std::string& head) override;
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
  // The memory store keeps the document's mark (a write from a screen that read another
  // document under the number is refused as gone, the date or party changed as changed) but
  // compares no record, delivery place or line as opened.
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
  void MaybeFail() const;
  // What a write from a screen that read shown finds of its document (an empty shown:
  // nothing read, always None); Elsewhere::None when it may write.
  Elsewhere Became(int mode, const std::string& inv_no, const Values& shown);
  // The refusal of a write whose document became what (not None), as the SQL store gives it.
  static Written RefusedFor(Elsewhere what, const std::string& inv_no);
  // The refusal of a write by the account as stored; "" when allowed.
  std::string Refusal(DocumentWrite write, const std::string& inv_no) const;
  std::vector<Values>& PartyTable(bool customer_table);
  int next_auto_ = 1;
};

}  // namespace app::documents
